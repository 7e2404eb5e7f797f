#pragma once
// Serving the embedded client: the router's fallback for every path that no API, WebSocket or
// agent route claims, "/" included.
//
//   1. The request path loses every leading "/"; nothing left means "index.html".
//   2. A table entry of that path: 200 with its type and cache policy (`asset_response`).
//   3. Otherwise, a last segment with a "." names a missing file: 404 "no embedded asset at /{}\n".
//   4. Otherwise the path is one of the client's own routes: the page, or, in a server built
//      without the bundle, 500 with an explanation.
//
// Plain-text answers are "text/plain; charset=utf-8". The query is never part of the lookup.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarnel::server {

struct EmbeddedAsset;

struct AssetResponse {
  unsigned status = 200;
  std::string_view content_type;
  // Empty for the plain-text answers.
  std::string_view cache_control;
  // The file's bytes (static storage), or
  std::span<const std::uint8_t> bytes;
  // the plain-text answer.
  std::string text;
};

// The answer to a request for `target` (path and optional query, as sent).
[[nodiscard]] AssetResponse serve_asset(std::string_view target);
// The same over another table sorted by path (the server's is `embedded_asset_table()`).
[[nodiscard]] AssetResponse serve_asset(std::span<const EmbeddedAsset> table,
                                        std::string_view target);

// 200 for the file at `path` with `bytes`: its type by extension, "no-cache" for exactly
// "index.html", else "public, max-age=31536000, immutable".
[[nodiscard]] AssetResponse asset_response(std::string_view path,
                                           std::span<const std::uint8_t> bytes);

// The standard type of the path's extension (the text after the last "." of its final segment,
// none when that segment has no ".", starts with its only "." or is ".."); case-insensitive;
// "application/octet-stream" when there is none or it is unknown.
[[nodiscard]] std::string_view asset_content_type(std::string_view path);

}  // namespace tarnel::server
