/*
 * Checks that a temporary directory creates parent folders on write, stores bytes unchanged and
 * deletes its whole tree when it goes out of scope.
 */
#include "tests/fixtures/fixture_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tarnel::fixtures {
namespace fixture_dir_tests {
namespace {

TEST(FixtureDir, WritesFilesAndRemovesEverythingEvenReadOnly) {
  std::filesystem::path root;
  {
    FixtureDir dir;
    root = dir.path();
    const auto file = dir.write("a/b/c.bin", std::string("x\0y", 3));
    std::ifstream in(file, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(back, std::string("x\0y", 3));
    // Without write permission on `a`, an ordinary user cannot remove `b` from it on a POSIX
    // system, so the cleanup has to cope with that before the scope ends.
    std::filesystem::permissions(root / "a", std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace fixture_dir_tests
}  // namespace tarnel::fixtures
