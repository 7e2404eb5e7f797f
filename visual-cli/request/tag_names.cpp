/*
 * Resolves a tag name to its position in a name table by a linear, byte-exact search, so that
 * callers can switch on an index. The source reader peeks first: a string goes through that same
 * search, a number can stand for the index itself, and other kinds are refused as a type error.
 */
#include "visual-cli/request/tag_names.h"

#include <algorithm>

#include "engine/base/debug_text.h"
#include "engine/base/json/decode.h"

namespace tarnel::server {

engine::json::DecodeResult<std::size_t> variant_index_from_bytes(std::span<const std::string> names,
                                                                 std::string_view bytes) {
  const auto it = std::find(names.begin(), names.end(), bytes);
  if (it != names.end()) return static_cast<std::size_t>(it - names.begin());
  return std::unexpected(engine::json::unknown_variant(engine::lossy_utf8(bytes), names));
}

engine::json::DecodeResult<std::size_t> read_variant_identifier(
    engine::json::Source& source, std::span<const std::string> names) {
  namespace json = engine::json;
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  if (*kind == json::ValueKind::String) {
    auto s = source.scalar();
    if (!s) return std::unexpected(std::move(s).error());
    return variant_index_from_bytes(names, s->text);
  }
  // A number from any other input kind skips this branch and gets the type refusal at the end.
  if (*kind == json::ValueKind::Number && source.input_kind() == json::InputKind::Content) {
    auto s = source.scalar();
    if (!s) return std::unexpected(std::move(s).error());
    if (!s->number.is_u64()) {
      return std::unexpected(json::invalid_type(s->describe(), json::expect::kVariantIdentifier));
    }
    // The bound is tested on the u64 before the cast, so a huge number cannot wrap into range.
    // With 12 names, 11 passes and 12 is refused.
    if (s->number.u64() < names.size()) return static_cast<std::size_t>(s->number.u64());
    return std::unexpected(json::invalid_value(json::Unexpected::unsigned_integer(s->number.u64()),
                                               json::expect::variant_index(names.size())));
  }
  return std::unexpected(json::refuse_type(source, json::expect::kVariantIdentifier));
}

}  // namespace tarnel::server
