/*
 * Checks how a request target becomes an embedded file, an explanation or a miss, and which
 * headers go with it. Serving normalizes the target and searches a table that is either passed in
 * or built into the binary; the lookup underneath matches exact paths only. Tests that pass their
 * own table do not depend on whether a client bundle was embedded. Found files are answered with a
 * view of the embedded bytes, which the tests confirm by comparing pointers.
 */
#include "visual-cli/assets/serve_asset.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "visual-cli/assets/embedded_asset.h"

namespace tarnel::server {
namespace serve_asset_test {
namespace {

// The dash takes three bytes in UTF-8, so the text is 85 bytes long but 83 characters; the size
// check further down counts bytes.
const std::string kNoBundle =
    "no frontend bundle is embedded in this binary \u2014 it was built without frontend/dist\n";

// The strict comparison also rules out two entries with the same path. An empty table passes,
// since the loop starts at 1.
TEST(EmbeddedAssetTable, IsSortedByPathInByteOrder) {
  const auto table = embedded_asset_table();
  for (std::size_t i = 1; i < table.size(); ++i) {
    EXPECT_LT(table[i - 1].path, table[i].path);
  }
}

// A table of one script and no page: what a server built without the page would hold.
constexpr std::array<std::uint8_t, 3> kScriptBytes = {'1', '+', '1'};
// The optional members are empty, so the content type expected for this script has to come from
// its extension.
const std::array<EmbeddedAsset, 1> kTableWithoutPage = {{
    {"assets/index-1a2b3c4d.js", std::nullopt, std::nullopt, {}, std::nullopt, kScriptBytes},
}};

TEST(ServeAsset, WithoutThePageClientRoutesExplainAndFilesAreServedOrMissing) {
  struct Case {
    const char* name;
    const char* target;
    unsigned status;
    std::string text;
  };
  // A dot in the last segment decides the case. Without one the target is a client route that
  // needs the page, and a missing page answers 500; with one it is a file, and a miss answers 404.
  // So /v1.2/graph is a route, and an unknown api path is treated the same way. The 404 text shows
  // the normalized path: one leading slash and no query.
  const Case cases[] = {
      {"root", "/", 500, kNoBundle},
      {"many leading slashes", "///", 500, kNoBundle},
      {"unknown api path", "/api/nothing", 500, kNoBundle},
      {"client route under a prefix", "/proxy/3/", 500, kNoBundle},
      {"dot only in an earlier segment", "/v1.2/graph", 500, kNoBundle},
      {"page itself", "/index.html", 404, "no embedded asset at /index.html\n"},
      {"missing script", "/x.js", 404, "no embedded asset at /x.js\n"},
      {"missing hashed script", "//assets/index-0000.js?deterministic=1", 404,
       "no embedded asset at /assets/index-0000.js\n"},
  };
  // An empty table and one that merely lacks the page must give the same answers.
  for (const std::span<const EmbeddedAsset> table :
       {std::span<const EmbeddedAsset>(), std::span<const EmbeddedAsset>(kTableWithoutPage)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{} entries: {}", table.size(), c.name));
      const AssetResponse response = serve_asset(table, c.target);
      EXPECT_EQ(response.status, c.status);
      EXPECT_EQ(response.text, c.text);
      EXPECT_EQ(response.content_type, "text/plain; charset=utf-8");
      EXPECT_TRUE(response.cache_control.empty());
      EXPECT_TRUE(response.bytes.empty());
    }
  }
  // The backslash is read as a slash, so this target finds the entry assets/index-1a2b3c4d.js.
  const AssetResponse script = serve_asset(kTableWithoutPage, "/assets\\index-1a2b3c4d.js");
  EXPECT_EQ(script.status, 200u);
  EXPECT_EQ(script.content_type, "text/javascript");
  EXPECT_EQ(script.bytes.data(), kScriptBytes.data());
  EXPECT_EQ(kNoBundle.size(), 85u);
}

TEST(AssetResponse, TypesByExtensionAndCachesAllButThePage) {
  const std::array<std::uint8_t, 3> bytes = {'a', 'b', 'c'};
  struct Case {
    const char* path;
    const char* type;
    const char* cache;
  };
  const char* immutable = "public, max-age=31536000, immutable";
  // Only the exact path index.html gets no-cache; the same name under assets is cached for
  // 31536000 seconds, which is 365 days. Extensions match in either letter case. A leading dot, a
  // trailing dot or a dot in a directory name gives no extension, so the type falls back to
  // application/octet-stream.
  const Case cases[] = {
      {"index.html", "text/html", "no-cache"},
      {"assets/index.html", "text/html", immutable},
      {"assets/index-1a2b3c4d.js", "text/javascript", immutable},
      {"assets/index-1a2b3c4d.JS", "text/javascript", immutable},
      {"assets/index-1a2b3c4d.css", "text/css", immutable},
      {"assets/index-1a2b3c4d.js.map", "text/plain", immutable},
      {"assets/logo.svg", "image/svg+xml", immutable},
      {"assets/.hidden", "application/octet-stream", immutable},
      {"assets/..", "application/octet-stream", immutable},
      {"assets/name.", "application/octet-stream", immutable},
      {"assets/v1.2/README", "application/octet-stream", immutable},
      {"assets/data.unknownext", "application/octet-stream", immutable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const AssetResponse response = asset_response(c.path, bytes);
    EXPECT_EQ(response.status, 200u);
    EXPECT_EQ(response.content_type, c.type);
    EXPECT_EQ(response.cache_control, c.cache);
    EXPECT_EQ(response.bytes.data(), bytes.data());
    EXPECT_EQ(response.bytes.size(), 3u);
  }
}

TEST(EmbeddedAssetLookup, MissesAnythingButAnExactPath) {
  EXPECT_EQ(embedded_asset_lookup(""), nullptr);
  // The lookup does not turn backslashes into slashes; that happens in serve_asset before it
  // searches.
  EXPECT_EQ(embedded_asset_lookup("assets\\index.js"), nullptr);
  for (const EmbeddedAsset& asset : embedded_asset_table()) {
    SCOPED_TRACE(asset.path);
    // The result must be the table's own entry, not a copy. With an empty table this loop checks
    // nothing.
    EXPECT_EQ(embedded_asset_lookup(asset.path), &asset);
  }
}

}  // namespace
}  // namespace serve_asset_test
}  // namespace tarnel::server
