/*
 * Picks the variant of a tagged value and sets the rest aside as buffered content, so that the
 * variant's own reader can run once the tag is known, wherever the tag stood in an object. The
 * object and array walks both hand the tag to read_tag, which turns it into a position in names_.
 * TaggedUnion uses that position to choose from its readers, so names and readers must be added in
 * step.
 */
#include "engine/base/json/tagged_union.h"

namespace tarnel::engine::json::detail {

TaggedCore::TaggedCore(std::string_view enum_name, std::string_view tag_key)
    : expected_(expect::internally_tagged(enum_name)), tag_key_(tag_key) {}

DecodeResult<std::size_t> TaggedCore::read_tag(Source& source) const {
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  if (*kind == ValueKind::String) {
    auto s = source.scalar();
    if (!s) return std::unexpected(std::move(s).error());
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == s->text) return i;
    }
    return std::unexpected(unknown_variant(s->text, names_));
  }
  // Only buffered content takes a number as a tag: with two names, 1 picks the second and 2 is an
  // invalid value, while a number that is not a u64 is a type error.
  if (*kind == ValueKind::Number && source.input_kind() == InputKind::Content) {
    auto s = source.scalar();
    if (!s) return std::unexpected(std::move(s).error());
    if (s->number.is_u64()) {
      if (s->number.u64() < names_.size()) return static_cast<std::size_t>(s->number.u64());
      return std::unexpected(invalid_value(Unexpected::unsigned_integer(s->number.u64()),
                                           expect::variant_index(names_.size())));
    }
    return std::unexpected(invalid_type(s->describe(), expect::kVariantIdentifier));
  }
  return std::unexpected(refuse_type(source, expect::kVariantIdentifier));
}

DecodeResult<TaggedCore::Found> TaggedCore::read(Source& source) const {
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  if (*kind == ValueKind::Object) {
    if (auto st = source.begin_object(); !st) return std::unexpected(std::move(st).error());
    auto fail = [&](DecodeError e) -> DecodeResult<Found> {
      (void)source.end_object();
      return std::unexpected(std::move(e));
    };
    std::optional<std::size_t> tag;
    Content::Entries rest;
    while (true) {
      auto key = source.next_key();
      if (!key) return fail(std::move(key).error());
      if (!*key) break;
      if (**key == tag_key_) {
        // A second tag is refused before its value is read, even if it would repeat the first
        // name.
        if (tag) return fail(duplicate_field(tag_key_));
        auto t = read_tag(source);
        if (!t) return fail(std::move(t).error().within(PathSegment::member(tag_key_)));
        tag = *t;
        continue;
      }
      // The key is copied before buffering, since the view from next_key lasts only until the next
      // call on the source.
      std::string name(**key);
      auto value = source.buffer();
      if (!value) return fail(std::move(value).error().within(PathSegment::member(name)));
      rest.emplace_back(std::move(name), std::move(*value));
    }
    if (auto st = source.end_object(); !st) return std::unexpected(std::move(st).error());
    if (!tag) return std::unexpected(missing_field(tag_key_));
    return Found{*tag, Content(std::move(rest))};
  }
  if (*kind == ValueKind::Array) {
    if (auto st = source.begin_array(); !st) return std::unexpected(std::move(st).error());
    std::size_t read = 0;
    auto fail = [&](DecodeError e) -> DecodeResult<Found> {
      (void)source.end_array(read);
      return std::unexpected(std::move(e));
    };
    auto first = source.next_element();
    if (!first) return fail(std::move(first).error());
    if (!*first) return fail(missing_field(tag_key_));
    auto tag = read_tag(source);
    if (!tag) return fail(std::move(tag).error().within(PathSegment::at_index(0)));
    ++read;
    Content::Elements rest;
    while (true) {
      auto more = source.next_element();
      if (!more) return fail(std::move(more).error());
      if (!*more) break;
      auto value = source.buffer();
      // The count already includes the tag, so the path gives the position in the whole array: a
      // failure in the second element after the tag is reported at index 2.
      if (!value) return fail(std::move(value).error().within(PathSegment::at_index(read)));
      rest.push_back(std::move(*value));
      ++read;
    }
    if (auto st = source.end_array(read); !st) return std::unexpected(std::move(st).error());
    // The tag is left out of the rest, so a three-element array hands the variant two elements,
    // and its first field is element 0 there.
    return Found{*tag, Content(std::move(rest))};
  }
  return std::unexpected(refuse_type(source, expected_));
}

}  // namespace tarnel::engine::json::detail
