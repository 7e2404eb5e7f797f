/*
 * Checks how the saved-view folder is chosen from three environment variables:
 * TARNEL_VISUAL_CONFIG_DIR wins when set, then an absolute XDG_DATA_HOME, then `.local/share`
 * under HOME. Each row fixes all three before calling views_dir, so the result does not hang on
 * the environment of whoever runs the tests.
 */
#include "visual-cli/views/views_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/fixtures/scoped_env.h"

namespace tarnel::server {
namespace views_dir_test {
namespace {

namespace fs = std::filesystem;

TEST(ViewsDir, TakesTheVariableThenTheDataFolder) {
  struct Case {
    // Null means unset, which differs from empty: an empty config value still wins and gives the
    // relative path `views`.
    const char* config;
    const char* xdg;
    const char* home;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"/cfg", "/data", "/home/u", fs::path("/cfg/views")},
      {"", "/data", "/home/u", fs::path("views")},
      {"rel/cfg", nullptr, nullptr, fs::path("rel/cfg/views")},
      {nullptr, "/data", "/home/u", fs::path("/data/tarnel-visual/views")},
      // A relative or empty data folder is passed over for home's.
      {nullptr, "data", "/home/u", fs::path("/home/u/.local/share/tarnel-visual/views")},
      {nullptr, "", "/home/u", fs::path("/home/u/.local/share/tarnel-visual/views")},
      {nullptr, nullptr, "/home/u", fs::path("/home/u/.local/share/tarnel-visual/views")},
  };
  for (const Case& c : cases) {
    const fixtures::ScopedEnv config("TARNEL_VISUAL_CONFIG_DIR", c.config);
    const fixtures::ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    const fixtures::ScopedEnv home("HOME", c.home);
    EXPECT_EQ(views_dir(), c.expected)
        << (c.config ? c.config : "(unset)") << " " << (c.xdg ? c.xdg : "(unset)");
  }
}

}  // namespace
}  // namespace views_dir_test
}  // namespace tarnel::server
