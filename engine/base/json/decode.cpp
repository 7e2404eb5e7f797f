/*
 * Turns the next value of a source into a checked scalar, a value tree or an integer map key. The
 * scalar decoders share one path: peek at the kind, refuse a mismatch with a message naming what
 * was expected, then read the value and test its range. Wrong kinds become type errors and
 * integers out of range become value errors. The functions return failures as results, and the
 * caller adds the position or the outer path.
 */
#include "engine/base/json/decode.h"

#include <charconv>

namespace tarnel::engine::json {

Unexpected Scalar::describe() const {
  switch (kind) {
    case ValueKind::Null:
      return Unexpected::null();
    case ValueKind::Bool:
      return Unexpected::boolean(boolean);
    case ValueKind::Number:
      // Integers and fractions are worded apart, so a refusal shows whether the input had an
      // integer or a floating point number.
      switch (number.kind()) {
        case NumberKind::U64:
          return Unexpected::unsigned_integer(number.u64());
        case NumberKind::I64:
          return Unexpected::signed_integer(number.i64());
        case NumberKind::F64:
          return Unexpected::floating(number.f64());
      }
      break;
    case ValueKind::String:
      return Unexpected::string(text);
    case ValueKind::Array:
      return Unexpected::sequence();
    case ValueKind::Object:
      return Unexpected::map();
  }
  return Unexpected::null();
}

DecodeError refuse_type(Source& source, std::string_view expected) {
  auto kind = source.peek();
  if (!kind) return std::move(kind).error();
  // Containers are named from the peeked kind alone, without opening them. Scalars are read below,
  // because the message quotes their value.
  if (*kind == ValueKind::Array) return invalid_type(Unexpected::sequence(), expected);
  if (*kind == ValueKind::Object) return invalid_type(Unexpected::map(), expected);
  auto s = source.scalar();
  if (!s) return std::move(s).error();
  return invalid_type(s->describe(), expected);
}

namespace {

// The next value as a scalar of `kind`, or the refusal naming `expected`.
DecodeResult<Scalar> expect_scalar(Source& source, ValueKind want, std::string_view expected) {
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  // Peeking has not taken the value, so refuse_type can still read it for its message.
  if (*kind != want) return std::unexpected(refuse_type(source, expected));
  return source.scalar();
}

}  // namespace

DecodeResult<bool> decode_bool(Source& source) {
  auto s = expect_scalar(source, ValueKind::Bool, expect::kBoolean);
  if (!s) return std::unexpected(std::move(s).error());
  return s->boolean;
}

DecodeResult<std::string> decode_string(Source& source) {
  auto s = expect_scalar(source, ValueKind::String, expect::kString);
  if (!s) return std::unexpected(std::move(s).error());
  // Copies the text out, so the result does not depend on the source's storage.
  return std::string(s->text);
}

DecodeResult<std::uint64_t> decode_unsigned(Source& source, std::uint64_t max,
                                            std::string_view expected) {
  auto s = expect_scalar(source, ValueKind::Number, expected);
  if (!s) return std::unexpected(std::move(s).error());
  const Number& n = s->number;
  switch (n.kind()) {
    case NumberKind::U64:
      // For u8 the max is 255: 255 is returned, while 256 is refused as an invalid value.
      if (n.u64() <= max) return n.u64();
      return std::unexpected(invalid_value(Unexpected::unsigned_integer(n.u64()), expected));
    case NumberKind::I64:
      // An integer held as I64 is refused without looking at its value, so -1 fails for every
      // unsigned width.
      return std::unexpected(invalid_value(Unexpected::signed_integer(n.i64()), expected));
    case NumberKind::F64:
      break;
  }
  // A fraction is a type error even when its value is whole, such as 2.0.
  return std::unexpected(invalid_type(Unexpected::floating(n.f64()), expected));
}

DecodeResult<std::int64_t> decode_signed(Source& source, std::int64_t min, std::int64_t max,
                                         std::string_view expected) {
  auto s = expect_scalar(source, ValueKind::Number, expected);
  if (!s) return std::unexpected(std::move(s).error());
  const Number& n = s->number;
  switch (n.kind()) {
    case NumberKind::U64:
      // The cast needs a max that is not negative, since a negative one would turn into a huge
      // bound. For i32, 3000000000 is above 2147483647 and is refused here, before the result is
      // narrowed.
      if (n.u64() <= static_cast<std::uint64_t>(max)) return static_cast<std::int64_t>(n.u64());
      return std::unexpected(invalid_value(Unexpected::unsigned_integer(n.u64()), expected));
    case NumberKind::I64:
      // Both bounds are tested because the range may be narrower than 64 bits: for i8, -129 fails
      // against the min of -128.
      if (n.i64() >= min && n.i64() <= max) return n.i64();
      return std::unexpected(invalid_value(Unexpected::signed_integer(n.i64()), expected));
    case NumberKind::F64:
      break;
  }
  return std::unexpected(invalid_type(Unexpected::floating(n.f64()), expected));
}

DecodeResult<double> decode_f64(Source& source) {
  auto s = expect_scalar(source, ValueKind::Number, "f64");
  if (!s) return std::unexpected(std::move(s).error());
  // Integers are accepted too and converted, so 3 gives 3.0.
  return s->number.as_f64();
}

DecodeResult<float> decode_f32(Source& source) {
  auto s = expect_scalar(source, ValueKind::Number, "f32");
  if (!s) return std::unexpected(std::move(s).error());
  return static_cast<float>(s->number.as_f64());
}

DecodeResult<std::uint64_t> decode_usize(Source& source) {
  // The bound is that of 64 bits, whatever the width of the host's size_t.
  return decode_unsigned(source, std::numeric_limits<std::uint64_t>::max(), "usize");
}

// Builds the tree by calling itself for each child. On the way out of a failure each level adds
// its own step to the path, so an error at the second element under "a" collects index 1 first and
// then member a.
DecodeResult<Value> decode_value_tree(Source& source) {
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  switch (*kind) {
    case ValueKind::Array: {
      if (auto st = source.begin_array(); !st) return std::unexpected(std::move(st).error());
      Array array;
      while (true) {
        auto more = source.next_element();
        if (!more) return std::unexpected(std::move(more).error());
        if (!*more) break;
        auto item = decode_value_tree(source);
        if (!item)
          return std::unexpected(
              std::move(item).error().within(PathSegment::at_index(array.size())));
        array.push_back(std::move(*item));
      }
      // The count of stored items equals the number of elements read, since each one is pushed
      // before the next step.
      if (auto st = source.end_array(array.size()); !st) {
        return std::unexpected(std::move(st).error());
      }
      return Value(std::move(array));
    }
    case ValueKind::Object: {
      if (auto st = source.begin_object(); !st) return std::unexpected(std::move(st).error());
      Object object;
      while (true) {
        auto key = source.next_key();
        if (!key) return std::unexpected(std::move(key).error());
        if (!*key) break;
        // The key is copied before the child is decoded, because it is still needed afterwards for
        // the path or the insert, when the source has moved on.
        std::string name(**key);
        auto item = decode_value_tree(source);
        if (!item)
          return std::unexpected(std::move(item).error().within(PathSegment::member(name)));
        object.insert(std::move(name), std::move(*item));
      }
      if (auto st = source.end_object(); !st) return std::unexpected(std::move(st).error());
      return Value(std::move(object));
    }
    default:
      break;
  }
  // Only null, booleans, numbers and strings get this far.
  auto s = source.scalar();
  if (!s) return std::unexpected(std::move(s).error());
  switch (s->kind) {
    case ValueKind::Bool:
      return Value(s->boolean);
    case ValueKind::Number:
      return Value(s->number);
    case ValueKind::String:
      return Value(std::string(s->text));
    default:
      return Value();
  }
}

// Parses a map key as a whole decimal integer: the sign is split off, the digits are read as an
// unsigned magnitude, and the range is tested last. Text that is no integer, or one too large for
// 64 bits, gets the numeric key error, while an integer that merely misses the target type is
// refused with that type's name.
DecodeResult<Number> Source::key_integer(std::string_view key, KeyRange range) {
  const bool negative = !key.empty() && key[0] == '-';
  const std::string_view digits = negative ? key.substr(1) : key;
  std::uint64_t magnitude = 0;
  // An unsigned parse accepts no sign, so "--5" fails on its second minus. For "12x" it stops at
  // the x, which the end pointer test below catches, and a lone "-" leaves no digits at all.
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  const bool whole =
      !digits.empty() && r.ec == std::errc() && r.ptr == digits.data() + digits.size();
  // A negative magnitude may reach 2^63, one more than the largest int64, because
  // -9223372036854775808 is a valid value.
  if (!whole ||
      (negative &&
       magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)) {
    return std::unexpected(error_message(std::string(syntax::kExpectedNumericKey)));
  }
  // Negation is done in unsigned arithmetic, where it wraps without overflow: for a magnitude of
  // 2^63 the result is again 2^63, which the cast turns into the smallest int64.
  const Number n = negative ? Number::from_i64(static_cast<std::int64_t>(0 - magnitude))
                            : Number::from_u64(magnitude);
  if (auto refused = check_key_range(n, range)) return std::unexpected(std::move(*refused));
  return n;
}

// Returns the refusal, or nothing if the key fits.
std::optional<DecodeError> check_key_range(const Number& n, Source::KeyRange range) {
  switch (n.kind()) {
    case NumberKind::U64:
      // With the i8 range of -128 to 127, key 200 is refused here.
      if (n.u64() > range.max) {
        return invalid_value(Unexpected::unsigned_integer(n.u64()), range.name);
      }
      return std::nullopt;
    case NumberKind::I64:
      // Only the lower bound is tested. The I64 numbers made by key_integer come from keys with a
      // minus sign and are never above zero, so the upper bound cannot matter for them. For an
      // unsigned key type the min is 0, which refuses "-1".
      if (n.i64() < range.min)
        return invalid_value(Unexpected::signed_integer(n.i64()), range.name);
      return std::nullopt;
    case NumberKind::F64:
      break;
  }
  return invalid_type(Unexpected::floating(n.f64()), range.name);
}

}  // namespace tarnel::engine::json
