// The table the build embeds from the client's bundle: exactly the bundle's files, each with its
// own digest, and a page that mounts the client and loads its files by relative URL.
#include <gtest/gtest.h>

#include <re2/re2.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/base/sha256.h"
#include "visual-cli/assets/embedded_asset.h"
#include "visual-cli/assets/serve_asset.h"

namespace tarnel::server {
namespace embedded_bundle_test {
namespace {

std::string_view text_of(const EmbeddedAsset& asset) {
  return {reinterpret_cast<const char*>(asset.bytes.data()), asset.bytes.size()};
}

TEST(EmbeddedBundle, HoldsThePageTheStyleSheetAndTheEntryAndDeviceScriptsWithTheirMaps) {
  if (!TARNEL_WEB_EMBEDDED) GTEST_SKIP() << "this build was configured without the client";
  const auto table = embedded_asset_table();
  // The page, the style sheet, the entry script, the renderer's WebGL device layer and the Cypher
  // card's syntax editor, each script with its map, in whatever order their hashes sort them.
  const std::vector<std::string> patterns = {
      R"(index\.html)",
      R"(assets/index-[A-Za-z0-9_-]{8}\.css)",
      R"(assets/index-([A-Za-z0-9_-]{8})\.js)",
      R"(assets/index-[A-Za-z0-9_-]{8}\.js\.map)",
      R"(assets/webgl-device-([A-Za-z0-9_-]{8})\.js)",
      R"(assets/webgl-device-[A-Za-z0-9_-]{8}\.js\.map)",
      R"(assets/cypher-editor-[A-Za-z0-9_-]{8}\.js)",
      R"(assets/cypher-editor-[A-Za-z0-9_-]{8}\.js\.map)",
  };
  ASSERT_EQ(table.size(), patterns.size());
  for (const std::string& pattern : patterns) {
    SCOPED_TRACE(pattern);
    int matches = 0;
    for (const EmbeddedAsset& asset : table) matches += RE2::FullMatch(asset.path, pattern) ? 1 : 0;
    EXPECT_EQ(matches, 1);
  }
  std::string script;
  std::string device;
  for (const EmbeddedAsset& asset : table) {
    SCOPED_TRACE(std::string(asset.path));
    if (RE2::FullMatch(asset.path, patterns[2])) script = std::string(asset.path);
    if (RE2::FullMatch(asset.path, patterns[4])) device = std::string(asset.path);
    EXPECT_FALSE(asset.bytes.empty());
    EXPECT_EQ(asset.sha256, engine::sha256_digest(asset.bytes));
    ASSERT_TRUE(asset.last_modified.has_value());
    EXPECT_GT(*asset.last_modified, 0u);
    EXPECT_FALSE(asset.content_type.has_value());
  }
  // Each map belongs to the script beside it, and the entry script loads the device layer by a
  // URL relative to its own.
  EXPECT_NE(embedded_asset_lookup(script + ".map"), nullptr);
  EXPECT_NE(embedded_asset_lookup(device + ".map"), nullptr);
  const std::string_view code = text_of(*embedded_asset_lookup(script));
  EXPECT_NE(code.find("./" + device.substr(device.rfind('/') + 1)), std::string_view::npos);
}

TEST(EmbeddedBundle, PageMountsTheClientAndLoadsItsFilesRelatively) {
  if (!TARNEL_WEB_EMBEDDED) GTEST_SKIP() << "this build was configured without the client";
  const EmbeddedAsset* page = embedded_asset_lookup("index.html");
  ASSERT_NE(page, nullptr);
  const std::string_view html = text_of(*page);
  EXPECT_NE(html.find("<div id=\"app\"></div>"), std::string_view::npos);
  EXPECT_NE(html.find("<title>tarnel-visual</title>"), std::string_view::npos);
  std::string script;
  std::string style;
  EXPECT_TRUE(RE2::PartialMatch(
      html, R"re(<script type="module" crossorigin src="\./(assets/index-[^"]+\.js)">)re",
      &script));
  EXPECT_TRUE(RE2::PartialMatch(
      html, R"re(<link rel="stylesheet" crossorigin href="\./(assets/index-[^"]+\.css)">)re",
      &style));
  ASSERT_NE(embedded_asset_lookup(script), nullptr);
  ASSERT_NE(embedded_asset_lookup(style), nullptr);
  const std::string_view code = text_of(*embedded_asset_lookup(script));
  const std::string map_name = script.substr(script.rfind('/') + 1) + ".map";
  EXPECT_TRUE(code.ends_with("//# sourceMappingURL=" + map_name) ||
              code.ends_with("//# sourceMappingURL=" + map_name + "\n"));

  const AssetResponse root = serve_asset("/");
  EXPECT_EQ(root.status, 200u);
  EXPECT_EQ(root.content_type, "text/html");
  EXPECT_EQ(root.cache_control, "no-cache");
  EXPECT_EQ(root.bytes.data(), page->bytes.data());
}

}  // namespace
}  // namespace embedded_bundle_test
}  // namespace tarnel::server
