#include "engine/base/json/messages.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/base/json/number_format.h"

namespace tarnel::engine::json {

std::string DecodeError::text() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::string DecodeError::path_text() const {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const PathSegment& step = path[i];
    if (step.kind == PathSegment::Kind::Index) {
      out += fmt::format("[{}]", step.index);
      continue;
    }
    if (i > 0) out += '.';
    out += step.kind == PathSegment::Kind::Member ? step.name : std::string("?");
  }
  return out;
}

std::string DecodeError::text_with_path() const {
  const bool named = std::any_of(path.begin(), path.end(), [](const PathSegment& step) {
    return step.kind != PathSegment::Kind::Unnamed;
  });
  if (!named) return text();
  return fmt::format("{}: {}", path_text(), text());
}

DecodeError DecodeError::within(PathSegment step) && {
  path.insert(path.begin(), std::move(step));
  return std::move(*this);
}

Unexpected Unexpected::boolean(bool v) {
  return Unexpected(v ? "boolean `true`" : "boolean `false`");
}

Unexpected Unexpected::unsigned_integer(std::uint64_t v) {
  return Unexpected(fmt::format("integer `{}`", v));
}

Unexpected Unexpected::signed_integer(std::int64_t v) {
  return Unexpected(fmt::format("integer `{}`", v));
}

Unexpected Unexpected::floating(double v) {
  return Unexpected(fmt::format("floating point `{}`", describe_f64(v)));
}

Unexpected Unexpected::string(std::string_view v) {
  // The text quoted and escaped as a debug string: \" \\ \n \r \t \0, other controls as \u{x}.
  std::string out = "string \"";
  for (char c : v) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (b < 0x20 || b == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", b);
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return Unexpected(out);
}

namespace expect {
std::string record(std::string_view name) { return fmt::format("struct {}", name); }
std::string record_length(std::string_view name, std::size_t fields) {
  return fmt::format("struct {} with {} element{}", name, fields, fields == 1 ? "" : "s");
}
std::string record_variant(std::string_view enum_name, std::string_view variant) {
  return fmt::format("struct variant {}::{}", enum_name, variant);
}
std::string record_variant_length(std::string_view enum_name, std::string_view variant,
                                  std::size_t fields) {
  return fmt::format("struct variant {}::{} with {} element{}", enum_name, variant, fields,
                     fields == 1 ? "" : "s");
}
std::string internally_tagged(std::string_view name) {
  return fmt::format("internally tagged enum {}", name);
}
std::string adjacently_tagged(std::string_view name) {
  return fmt::format("adjacently tagged enum {}", name);
}
std::string tuple(std::size_t n) { return fmt::format("a tuple of size {}", n); }
std::string elements_in_sequence(std::size_t n) {
  return fmt::format("{} element{} in sequence", n, n == 1 ? "" : "s");
}
std::string variant_index(std::size_t n) { return fmt::format("variant index 0 <= i < {}", n); }
}  // namespace expect

namespace {
template <class S>
std::string list_names(std::span<const S> names) {
  switch (names.size()) {
    case 0:
      return "";
    case 1:
      return fmt::format("`{}`", names[0]);
    case 2:
      return fmt::format("`{}` or `{}`", names[0], names[1]);
    default:
      break;
  }
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}
}  // namespace

std::string name_list(std::span<const std::string_view> names) { return list_names(names); }
std::string name_list(std::span<const std::string> names) { return list_names(names); }

DecodeError error_message(std::string message) { return DecodeError{std::move(message), 0, 0}; }

DecodeError missing_field(std::string_view name) {
  return error_message(fmt::format("missing field `{}`", name));
}

DecodeError duplicate_field(std::string_view name) {
  return error_message(fmt::format("duplicate field `{}`", name));
}

DecodeError unknown_field(std::string_view name, std::span<const std::string> expected_names) {
  if (expected_names.empty()) {
    return error_message(fmt::format("unknown field `{}`, there are no fields", name));
  }
  return error_message(
      fmt::format("unknown field `{}`, expected {}", name, name_list(expected_names)));
}

DecodeError unknown_variant(std::string_view name, std::span<const std::string> expected_names) {
  if (expected_names.empty()) {
    return error_message(fmt::format("unknown variant `{}`, there are no variants", name));
  }
  return error_message(
      fmt::format("unknown variant `{}`, expected {}", name, name_list(expected_names)));
}

DecodeError invalid_type(const Unexpected& found, std::string_view expected) {
  return error_message(fmt::format("invalid type: {}, expected {}", found.text(), expected));
}

DecodeError invalid_value(const Unexpected& found, std::string_view expected) {
  return error_message(fmt::format("invalid value: {}, expected {}", found.text(), expected));
}

DecodeError invalid_length(std::size_t length, std::string_view expected) {
  return error_message(fmt::format("invalid length {}, expected {}", length, expected));
}

}  // namespace tarnel::engine::json
