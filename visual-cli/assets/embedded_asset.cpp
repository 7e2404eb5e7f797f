/*
 * Finds an embedded file by binary search in a path-sorted table, reading backslashes in the
 * requested path as slashes.
 */
#include "visual-cli/assets/embedded_asset.h"

#include <algorithm>
#include <string>

namespace tarnel::server {

const EmbeddedAsset* embedded_asset_lookup(std::string_view path) {
  return embedded_asset_lookup(embedded_asset_table(), path);
}

const EmbeddedAsset* embedded_asset_lookup(std::span<const EmbeddedAsset> table,
                                           std::string_view path) {
  std::string key(path);
  std::replace(key.begin(), key.end(), '\\', '/');
  const auto found = std::lower_bound(
      table.begin(), table.end(), key,
      [](const EmbeddedAsset& entry, const std::string& k) { return entry.path < k; });
  // `lower_bound` stops at the first path not below the key, which for an absent path is a
  // neighbour or the end, so equality must be checked.
  if (found == table.end() || found->path != key) return nullptr;
  return &*found;
}

}  // namespace tarnel::server
