#pragma once
// The browser client's files, built into the server as a fixed table: nothing is read from disk.
//
// The table is sorted by path in byte order (the lookup binary-searches it). Every file but the
// page carries its content hash in its name, so a changed file gets a new name. The build fills
// the table from the client's bundle by generating the one source file that defines
// `embedded_asset_table`; a server built without the bundle has the empty table of
// the build and answers client routes with a plain-text explanation (cmake/web_assets.cmake).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tarnel::server {

struct EmbeddedAsset {
  // Relative to the client's root, "/"-separated, no leading "/".
  std::string_view path;
  // Modification and creation times of the built file, Unix seconds.
  std::optional<std::uint64_t> last_modified;
  std::optional<std::uint64_t> created;
  // SHA-256 of `bytes`.
  std::array<std::uint8_t, 32> sha256{};
  // Always absent: the type comes from the extension when a response is built.
  std::optional<std::string_view> content_type;
  std::span<const std::uint8_t> bytes;
};

// The whole table, sorted by path in byte order; static storage.
[[nodiscard]] std::span<const EmbeddedAsset> embedded_asset_table();

// The entry whose path equals `path` byte for byte once every backslash is read as "/"; no case
// folding, no percent-decoding, no removal of "." or ".." segments.
[[nodiscard]] const EmbeddedAsset* embedded_asset_lookup(std::string_view path);
// The same over another table sorted the same way (a server's table is `embedded_asset_table()`).
[[nodiscard]] const EmbeddedAsset* embedded_asset_lookup(std::span<const EmbeddedAsset> table,
                                                         std::string_view path);

}  // namespace tarnel::server
