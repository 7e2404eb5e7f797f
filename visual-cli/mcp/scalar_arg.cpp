/*
 * Decodes a scalar by running the shared typed-value decoder over a tag table cut down to the tags
 * a scalar may have, then moving the result into the narrower variant. The stream reader, the
 * buffered-content readers and the tag-name lookups use that one table, so they accept the same
 * tags in the same order. A decoding error passes through unchanged.
 */
#include "visual-cli/mcp/scalar_arg.h"

#include <type_traits>
#include <utility>

#include "engine/base/json/content_source.h"
#include "visual-cli/request/source_readers.h"
#include "visual-cli/request/tag_names.h"
#include "visual-cli/request/typed_value_reader.h"

namespace tarnel::server {

namespace {

// Taken from the variant itself, so the table cut below and the index bound in the payload reader
// both follow a change to Payload.
constexpr std::size_t kScalarArgTags = std::variant_size_v<ScalarArg::Payload>;

const TypedValueForm& scalar_arg_form() {
  static const TypedValueForm form = [] {
    TypedValueForm f{"ScalarArg", {}, false};
    const auto& all = typed_value_form().tags;
    // The cut is by position, so Payload has to list its alternatives in the order of the first
    // typed-value tags.
    f.tags.assign(all.begin(), all.begin() + kScalarArgTags);
    return f;
  }();
  return form;
}

// The form's tags keep the decoder to the nine scalar variants, which ScalarArg holds alike.
json::DecodeResult<ScalarArg> scalar_arg_of(json::DecodeResult<visual::TypedValue> value) {
  if (!value) return std::unexpected(std::move(value).error());
  return std::visit(
      [](auto&& v) -> json::DecodeResult<ScalarArg> {
        using V = std::decay_t<decltype(v)>;
        // The visitor is compiled for every typed-value alternative, also those Payload cannot
        // hold, so the choice has to be made at compile time.
        if constexpr (std::is_constructible_v<ScalarArg::Payload, V>) {
          return ScalarArg{ScalarArg::Payload(std::forward<decltype(v)>(v))};
        } else {
          return std::unexpected(json::error_message("not a scalar value"));
        }
      },
      std::move(value->payload));
}

}  // namespace

json::DecodeResult<ScalarArg> read_scalar_arg(json::Source& source) {
  return scalar_arg_of(read_typed_value_of_form(source, scalar_arg_form()));
}

json::DecodeResult<ScalarArg> deserialize_scalar_arg_from_content(const json::Content& content) {
  return read_content(content, read_scalar_arg);
}

json::DecodeResult<ScalarArg> deserialize_scalar_arg_payload_from_content(
    std::size_t index, const json::Content& content) {
  // Checked before the index reaches the payload reader: 8 passes, 9 is refused.
  if (index >= kScalarArgTags) {
    return std::unexpected(json::invalid_value(json::Unexpected::unsigned_integer(index),
                                               json::expect::variant_index(kScalarArgTags)));
  }
  json::ContentSource source(content, json::InputKind::Content);
  return scalar_arg_of(read_typed_value_payload(source, index, scalar_arg_form()));
}

json::DecodeResult<std::size_t> visit_scalar_arg_type_variant(std::string_view name) {
  return variant_index_from_bytes(scalar_arg_form().tags, name);
}

json::DecodeResult<std::size_t> visit_scalar_arg_type_variant_bytes(std::string_view bytes) {
  return visit_scalar_arg_type_variant(bytes);
}

}  // namespace tarnel::server
