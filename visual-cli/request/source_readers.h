#pragma once
// Two shapes that many request readers share, over any input kind of the JSON layer:
//
//   read_list(source, read)      a JSON array, each element read by `read`; anything else is
//                                "invalid type: {found}, expected a sequence"; the first failing
//                                element ends the read, its error marked with the element's
//                                position
//   read_optional(source, read)  null is absent; any other value is read by `read`
//
//   optional_list_of(read)       a reader of read_optional over read_list over `read`
//   read_content(content, read)  one buffered value read by `read` (buffered-content rules)
//   read_tree(value, read)       one value-tree value read by `read` (value-tree rules: keys come
//                                sorted, tags are names only)
//   read_text(text, read)        a whole JSON text read by `read`, then nothing but whitespace
//                                ("trailing characters"); every refusal carries its position
//   read_variant_rest<U>(record, rest)
//                                the fields of one variant of a tagged union U from the buffered
//                                rest of its object or array (tag taken out), made into a U
//
// `read` is `json::DecodeResult<T>(json::Source&)`. Each consumes exactly one value.

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/json/content.h"
#include "engine/base/json/content_source.h"
#include "engine/base/json/decode.h"
#include "engine/base/json/record_decoder.h"
#include "engine/base/json/text_source.h"
#include "engine/base/json/value_tree.h"

namespace tarnel::server {

template <class Read>
using ReadValueType = typename std::invoke_result_t<Read&, engine::json::Source&>::value_type;

template <class Read>
[[nodiscard]] engine::json::DecodeResult<std::vector<ReadValueType<Read>>> read_list(
    engine::json::Source& source, Read&& read) {
  namespace json = engine::json;
  using T = ReadValueType<Read>;
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  if (*kind != json::ValueKind::Array) {
    return std::unexpected(json::refuse_type(source, json::expect::kSequence));
  }
  if (auto st = source.begin_array(); !st) return std::unexpected(std::move(st).error());
  std::vector<T> out;
  while (true) {
    auto more = source.next_element();
    if (!more) {
      (void)source.end_array(out.size());
      return std::unexpected(std::move(more).error());
    }
    if (!*more) break;
    json::DecodeResult<T> item = read(source);
    if (!item) {
      const std::size_t position = out.size();
      (void)source.end_array(position);
      return std::unexpected(std::move(item).error().within(json::PathSegment::at_index(position)));
    }
    out.push_back(std::move(*item));
  }
  if (auto st = source.end_array(out.size()); !st) return std::unexpected(std::move(st).error());
  return out;
}

template <class Read>
[[nodiscard]] engine::json::DecodeResult<std::optional<ReadValueType<Read>>> read_optional(
    engine::json::Source& source, Read&& read) {
  namespace json = engine::json;
  using T = ReadValueType<Read>;
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  if (*kind == json::ValueKind::Null) {
    if (auto consumed = source.scalar(); !consumed) {
      return std::unexpected(std::move(consumed).error());
    }
    return std::optional<T>();
  }
  json::DecodeResult<T> value = read(source);
  if (!value) return std::unexpected(std::move(value).error());
  return std::optional<T>(std::move(*value));
}

template <class Read>
[[nodiscard]] auto optional_list_of(Read read) {
  return [read](engine::json::Source& source) {
    return read_optional(source,
                         [&read](engine::json::Source& list) { return read_list(list, read); });
  };
}

template <class Read>
[[nodiscard]] engine::json::DecodeResult<ReadValueType<Read>> read_content(
    const engine::json::Content& content, Read&& read) {
  engine::json::ContentSource source(content, engine::json::InputKind::Content);
  return read(source);
}

template <class Read>
[[nodiscard]] engine::json::DecodeResult<ReadValueType<Read>> read_tree(
    const engine::json::Value& value, Read&& read) {
  const engine::json::Content content = engine::json::Content::from_value(value);
  engine::json::ContentSource source(content, engine::json::InputKind::ValueTree);
  return read(source);
}

template <class Read>
[[nodiscard]] engine::json::DecodeResult<ReadValueType<Read>> read_text(std::string_view text,
                                                                        Read&& read) {
  namespace json = engine::json;
  json::TextSource source(text);
  json::DecodeResult<ReadValueType<Read>> value = read(source);
  if (!value) {
    json::DecodeError error = std::move(value).error();
    return std::unexpected(error.has_position() ? std::move(error) : source.fix(std::move(error)));
  }
  if (auto end = source.end_document(); !end) return std::unexpected(std::move(end).error());
  return value;
}

template <class U, class V>
[[nodiscard]] engine::json::DecodeResult<U> read_variant_rest(const engine::json::Record<V>& record,
                                                              const engine::json::Content& rest) {
  auto fields = read_content(rest, [&record](engine::json::Source& s) { return record.decode(s); });
  if (!fields) return std::unexpected(std::move(fields).error());
  return U{std::move(*fields)};
}

}  // namespace tarnel::server
