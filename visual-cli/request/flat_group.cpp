/*
 * Splits buffered object entries between option groups and finds keys by position, both by linear
 * search with exact comparison.
 */
#include "visual-cli/request/flat_group.h"

#include <algorithm>

namespace tarnel::server {

engine::json::Content::Entries take_group_entries(engine::json::Content::Entries& collection,
                                                  std::span<const std::string> names) {
  engine::json::Content::Entries taken;
  engine::json::Content::Entries kept;
  for (auto& entry : collection) {
    const bool mine = std::find(names.begin(), names.end(), entry.first) != names.end();
    (mine ? taken : kept).push_back(std::move(entry));
  }
  // Every entry was moved into one of the two lists, so the collection is replaced here; it would
  // otherwise keep moved-from entries.
  collection = std::move(kept);
  return taken;
}

std::size_t field_index(std::span<const std::string> names, std::string_view key) {
  const auto it = std::find(names.begin(), names.end(), key);
  return static_cast<std::size_t>(it - names.begin());
}

}  // namespace tarnel::server
