/*
 * Maps a request target to an embedded file, falling back to the client's page. The query and
 * leading slashes are dropped and the rest is looked up; a hit is answered with its type and cache
 * rule. On a miss, a dot in the last segment marks a file request and gives 404, while other paths
 * get the page so that the client can route them. If the table has no page either, the answer is a
 * plain-text 500.
 */
#include "visual-cli/assets/serve_asset.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "visual-cli/assets/embedded_asset.h"

namespace tarnel::server {

namespace {

constexpr std::string_view kAssetTextType = "text/plain; charset=utf-8";
constexpr std::string_view kOctetStream = "application/octet-stream";

struct MimeEntry {
  std::string_view extension;
  std::string_view type;
};

// Lower-case extensions; the first type registered for each.
constexpr std::array<MimeEntry, 22> kMimeTypes = {{
    {"css", "text/css"},        {"gif", "image/gif"},       {"htm", "text/html"},
    {"html", "text/html"},      {"ico", "image/x-icon"},    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},      {"js", "text/javascript"},  {"json", "application/json"},
    {"map", "text/plain"},      {"mjs", "text/javascript"}, {"otf", "font/otf"},
    {"pdf", "application/pdf"}, {"png", "image/png"},       {"svg", "image/svg+xml"},
    {"ttf", "font/ttf"},        {"txt", "text/plain"},      {"wasm", "application/wasm"},
    {"webp", "image/webp"},     {"woff", "font/woff"},      {"woff2", "font/woff2"},
    {"xml", "text/xml"},
}};

// Only `extension` is folded, and only for ASCII letters, so `lower` must already be lower case:
// "PNG" matches "png".
bool asset_extension_equals(std::string_view extension, std::string_view lower) {
  if (extension.size() != lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    char c = extension[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != lower[i]) return false;
  }
  return true;
}

std::string_view last_segment(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

AssetResponse asset_text(unsigned status, std::string text) {
  AssetResponse response;
  response.status = status;
  response.content_type = kAssetTextType;
  response.text = std::move(text);
  return response;
}

}  // namespace

std::string_view asset_content_type(std::string_view path) {
  const std::string_view segment = last_segment(path);
  const std::size_t dot = segment.rfind('.');
  // A leading dot does not start an extension, so ".env" is an octet stream. ".." needs its own
  // test because its last dot is at index 1.
  if (dot == std::string_view::npos || dot == 0 || segment == "..") return kOctetStream;
  const std::string_view extension = segment.substr(dot + 1);
  for (const MimeEntry& entry : kMimeTypes) {
    if (asset_extension_equals(extension, entry.extension)) return entry.type;
  }
  return kOctetStream;
}

AssetResponse asset_response(std::string_view path, std::span<const std::uint8_t> bytes) {
  AssetResponse response;
  response.content_type = asset_content_type(path);
  // The page keeps its name across builds and must be revalidated. Other names carry a content
  // hash, so they may be cached for 365 days (31536000 seconds).
  response.cache_control =
      path == "index.html" ? "no-cache" : "public, max-age=31536000, immutable";
  response.bytes = bytes;
  return response;
}

AssetResponse serve_asset(std::string_view target) {
  return serve_asset(embedded_asset_table(), target);
}

AssetResponse serve_asset(std::span<const EmbeddedAsset> table, std::string_view target) {
  // Without a "?" `find` gives npos and the whole target is kept; "/a.js?v=1" becomes "a.js".
  std::string_view path = target.substr(0, target.find('?'));
  while (path.starts_with('/')) path.remove_prefix(1);
  // The root is the page; without a bundle it is a client route like any other.
  if (const EmbeddedAsset* asset =
          embedded_asset_lookup(table, path.empty() ? "index.html" : path)) {
    // Passes the table's path, not the requested one: for "/" the latter is empty, and the page
    // would get the year-long cache rule.
    return asset_response(asset->path, asset->bytes);
  }
  // "/missing.js" ends here, while "/v1.2/graph" goes on to the page, since only the last segment
  // is tested.
  if (last_segment(path).find('.') != std::string_view::npos) {
    return asset_text(404, fmt::format("no embedded asset at /{}\n", path));
  }
  if (const EmbeddedAsset* page = embedded_asset_lookup(table, "index.html")) {
    return asset_response("index.html", page->bytes);
  }
  return asset_text(500,
                    "no frontend bundle is embedded in this binary \u2014 it was built without "
                    "frontend/dist\n");
}

}  // namespace tarnel::server
