/*
 * Checks how private temporary directories and files are named, created and protected against
 * symbolic links. Tests redirect the temporary root through the TARNEL_TMPDIR environment
 * variable, which is state of the whole process, so a guard object sets it and puts it back.
 * Results are inspected with lstat and std::filesystem rather than through the functions under
 * test.
 */
#include "engine/base/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine {
namespace temp_dir_tests {
namespace {

// Points TARNEL_TMPDIR at a fixture directory for one test.
class TempRootGuard {
 public:
  explicit TempRootGuard(const std::filesystem::path& root) {
    // The value is copied before setenv runs, since the pointer from getenv may not survive a
    // change to the environment.
    if (const char* old = std::getenv("TARNEL_TMPDIR")) old_ = old;
    ::setenv("TARNEL_TMPDIR", root.c_str(), 1);
  }
  // Runs on an early return from a failed ASSERT as well, so one test cannot leak its root into
  // the next.
  ~TempRootGuard() {
    if (old_.empty()) {
      ::unsetenv("TARNEL_TMPDIR");
    } else {
      ::setenv("TARNEL_TMPDIR", old_.c_str(), 1);
    }
  }

 private:
  // Empty means there is no value to put back, and the variable is removed.
  std::string old_;
};

TEST(TempDir, RootFollowsEnvironment) {
  fixtures::FixtureDir dir;
  {
    TempRootGuard guard(dir.path());
    EXPECT_EQ(temp_root(), dir.path().lexically_normal());
  }
  {
    // An empty value does not count as a root: the result is neither an empty path nor the
    // directory of the guard that has just ended.
    TempRootGuard guard("");
    EXPECT_NE(temp_root(), std::filesystem::path());
    EXPECT_NE(temp_root(), dir.path().lexically_normal());
  }
}

TEST(TempDir, NamesCarryProcessIdAndAreUnique) {
  const std::string a = private_dir_name(kSpillPrefix);
  const std::string b = private_dir_name(kSpillPrefix);
  EXPECT_NE(a, b);
  const std::regex pattern("tarnel_spill_" + std::to_string(::getpid()) + "_[0-9a-f]+");
  EXPECT_TRUE(std::regex_match(a, pattern)) << a;
  // The pattern above accepts any number of hex digits; this one requires the name to end in at
  // least sixteen.
  EXPECT_TRUE(std::regex_match(b.substr(b.size() - 16), std::regex("[0-9a-f]{16}")));
}

TEST(TempDir, CreatesPrivateDirectoryUnderRoot) {
  fixtures::FixtureDir dir;
  // "root" does not exist yet, so creating the private directory has to create its parent as well.
  // The guard is declared after dir and is therefore destroyed first.
  TempRootGuard guard(dir.path() / "root");
  auto made = create_private_temp_dir(kSpillPrefix);
  ASSERT_TRUE(made.has_value()) << made.error().message;
  EXPECT_EQ(made->parent_path(), (dir.path() / "root").lexically_normal());
  struct stat st {};
  // lstat does not follow links, so a link to a directory would fail the check below.
  ASSERT_EQ(::lstat(made->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  remove_private_dir(*made);
  EXPECT_FALSE(std::filesystem::exists(*made));
}

TEST(TempDir, EnsurePrivateDirRefusesPlantedLinks) {
  fixtures::FixtureDir dir;
  TempRootGuard guard(dir.path());
  std::filesystem::create_directory(dir.path() / "elsewhere");
  std::filesystem::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "planted");

  // The link is a middle component of the path, not its end, so checking only the last component
  // would miss it. The refusal must also come before anything is created behind the link.
  auto refused = ensure_private_dir(dir.path() / "planted" / "type_0");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, IoErrorKind::PermissionDenied);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere" / "type_0"));

  auto ok = ensure_private_dir(dir.path() / "mine" / "type_0");
  ASSERT_TRUE(ok.has_value()) << ok.error().message;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "mine" / "type_0"));
  // An existing private directory is accepted again.
  EXPECT_TRUE(ensure_private_dir(dir.path() / "mine" / "type_0").has_value());

  // A path taken by a regular file is refused, not replaced.
  dir.write("file", "x");
  EXPECT_FALSE(ensure_private_dir(dir.path() / "file").has_value());
}

TEST(TempDir, WritePrivateFileReplacesFilesButNotThroughLinks) {
  fixtures::FixtureDir dir;
  const auto victim = dir.write("victim", "keep");
  std::filesystem::create_symlink(victim, dir.path() / "link");
  // Writing replaces the link itself with a regular file. Opening the path and truncating it would
  // have overwritten the victim instead.
  ASSERT_TRUE(write_private_file(dir.path() / "link", "new").has_value());
  std::ifstream v(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(v), {}), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "link"));
  std::ifstream l(dir.path() / "link");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(l), {}), "new");

  // A missing parent directory is reported, not created.
  auto bad = write_private_file(dir.path() / "missing_dir" / "f", "x");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind, IoErrorKind::NotFound);
}

}  // namespace
}  // namespace temp_dir_tests
}  // namespace tarnel::engine
