/*
 * Tests the cleanup of temporary directories left behind by processes that no longer run. The
 * owner's process id is parsed from the directory name, and a directory goes only if the name
 * matches, the owner is dead and the directory is old enough. The directory test uses real
 * processes and real file times.
 */
#include "engine/graph/io/spill_cleanup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine {
namespace spill_cleanup_tests {
namespace {

namespace fs = std::filesystem;

// A name needs a known prefix, a decimal process id and a non-empty hexadecimal suffix, with
// nothing after it. 4294967296 is 2^32, one more than the 32-bit id can hold, so it is rejected
// rather than wrapped to 0.
TEST(StaleSpillEntryPid, MatchesOnlyTheEngineNames) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> pid;
  };
  const Case cases[] = {
      {"tarnel_portable_42_1a2B", 42},
      {"tarnel_spill_7_0", 7},
      {"tarnel_portable_42_", std::nullopt},
      {"tarnel_portable__ab", std::nullopt},
      {"tarnel_portable_42_xyz", std::nullopt},
      {"tarnel_portable_4a_ab", std::nullopt},
      {"tarnel_portable_4294967296_ab", std::nullopt},
      {"tarnel_other_42_ab", std::nullopt},
      {"tarnel_spill_42_ab/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stale_spill_entry_pid(c.name), c.pid);
  }
}

// The id of a process that has exited and been reaped.
std::uint32_t dead_pid() {
  const pid_t child = fork();
  // _exit skips the exit handlers and buffered output that the child inherited from the test
  // process.
  if (child == 0) _exit(0);
  int status = 0;
  // Until it is waited for, an exited child stays in the process table and its id still looks
  // alive.
  waitpid(child, &status, 0);
  return static_cast<std::uint32_t>(child);
}

// Ages of 59 and 61 minutes put the cutoff at about an hour, with a minute to spare for a slow
// run. The "_zz" name has a dead owner and the right age but no hexadecimal suffix, so it stays.
TEST(CleanupSpillDirs, RemovesOnlyOldDirectoriesOfDeadProcesses) {
  fixtures::FixtureDir root;
  const std::uint32_t dead = dead_pid();
  const auto own = static_cast<std::uint32_t>(getpid());
  const auto now = fs::file_time_type::clock::now();
  struct Case {
    std::string name;
    std::chrono::minutes age;
    bool removed;
  };
  const Case cases[] = {
      {"tarnel_portable_" + std::to_string(dead) + "_ab", std::chrono::minutes(61), true},
      {"tarnel_spill_" + std::to_string(dead) + "_cd", std::chrono::minutes(61), true},
      {"tarnel_spill_" + std::to_string(dead) + "_ef", std::chrono::minutes(59), false},
      {"tarnel_spill_" + std::to_string(own) + "_ab", std::chrono::minutes(61), false},
      {"tarnel_spill_0_ab", std::chrono::minutes(61), false},
      {"tarnel_spill_1_ab", std::chrono::minutes(61), false},  // init is alive
      {"tarnel_spill_" + std::to_string(dead) + "_zz", std::chrono::minutes(61), false},
  };
  for (const auto& c : cases) {
    fs::create_directories(root.path() / c.name / "inner");
    // The time is set after "inner" is created, because adding an entry updates the directory's
    // own modification time.
    fs::last_write_time(root.path() / c.name, now - c.age);
  }
  const std::string link = "tarnel_portable_" + std::to_string(dead) + "_11";
  // The link carries a dead owner's name and points at a directory aged 61 minutes, so a check
  // that followed links would take it for a stale directory.
  fs::create_directory_symlink(root.path() / cases[3].name, root.path() / link);
  cleanup_spill_dirs_in(root.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(root.path() / c.name), !c.removed);
  }
  EXPECT_TRUE(fs::is_symlink(root.path() / link));
}

}  // namespace
}  // namespace spill_cleanup_tests
}  // namespace tarnel::engine
