#pragma once
// Option groups whose keys stand in the same JSON object as a request's own keys ("flattened").
// The outer reader gathers every key it does not own, with its value buffered, into one collection
// in text order (repeats kept); each group then takes out the entries whose keys it defines and
// reads them as if they stood in an object of their own, so a key reaches exactly one group and a
// key no group defines is left behind (and ignored). A group key given twice is refused with
// "duplicate field `k`", and the group's required keys are checked in declaration order after its
// last entry.

#include <span>
#include <string>
#include <utility>

#include "engine/base/json/content.h"
#include "engine/base/json/content_source.h"
#include "engine/base/json/record_decoder.h"

namespace tarnel::server {

// Removes from `collection` the entries whose key equals one of `names` byte for byte and returns
// them in their order; the other entries keep theirs.
[[nodiscard]] engine::json::Content::Entries take_group_entries(
    engine::json::Content::Entries& collection, std::span<const std::string> names);

// Takes `record`'s keys out of `collection` and reads them as one object.
template <class R>
[[nodiscard]] engine::json::DecodeResult<R> read_flat_group(
    engine::json::Content::Entries& collection, const engine::json::Record<R>& record) {
  namespace json = engine::json;
  const json::Content object(take_group_entries(collection, record.core().names()));
  json::ContentSource source(object, json::InputKind::Content);
  return record.decode(source);
}

// The index of `key` among `names`, or names.size() for a key that is not one of them.
[[nodiscard]] std::size_t field_index(std::span<const std::string> names, std::string_view key);

}  // namespace tarnel::server
