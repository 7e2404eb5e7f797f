/*
 * Checks how read_disk_graph_current classifies a path and which metadata its stamp records. A
 * table of cases builds small trees in a fixture folder, stamps them, and turns the results into
 * short texts through describe, which runs its own stat on the live file and marks a difference.
 * The later tests cover the error kind, an operating system error, and equality between stamps
 * taken before and after a change. The tree must stay untouched between stamping and describing.
 */
#include "engine/graph/io/directory/disk_graph_current.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine {
namespace disk_graph_current_tests {
namespace {

using fixtures::FixtureDir;
namespace fs = std::filesystem;

// Follows symbolic links, as stat does, so a link yields its target's metadata. A failed
// expectation is not fatal: the caller then goes on with the zeroed struct.
struct stat stat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

// The stamp as a short text: its variant and the fields a case can predict.
std::string describe(const Result<SourceStamp, IoError>& stamp, const fs::path& where) {
  if (!stamp) return "error: " + stamp.error().message;
  // Returns before stat_of is called, because that call would fail the test on a path that does
  // not exist.
  if (std::holds_alternative<SourceStamp::Missing>(stamp->value)) return "missing";
  if (const auto* file = std::get_if<SourceStamp::File>(&stamp->value)) {
    const struct stat info = stat_of(where);
    const bool same = file->size == static_cast<std::uint64_t>(info.st_size) &&
                      file->device == info.st_dev && file->inode == info.st_ino &&
                      file->modified_seconds == info.st_mtim.tv_sec &&
                      file->modified_nanoseconds == info.st_mtim.tv_nsec;
    return "file " + std::to_string(file->size) + (same ? "" : " (metadata differs)");
  }
  // Only device and inode are compared, so the text vouches for the folder's identity and not for
  // its size or times.
  if (const auto* legacy = std::get_if<SourceStamp::LegacyDirectory>(&stamp->value)) {
    const struct stat info = stat_of(where);
    const bool same = legacy->device == info.st_dev && legacy->inode == info.st_ino;
    return std::string("legacy") + (same ? "" : " (identity differs)");
  }
  // The returns above leave one alternative. std::get throws for any other, so a new variant
  // without its own branch would surface here.
  const auto& published = std::get<SourceStamp::PublishedDirectory>(stamp->value);
  // The published stamp is measured against CURRENT inside the folder, not against the folder
  // itself.
  const struct stat info = stat_of(where / "CURRENT");
  const bool same = published.size == static_cast<std::uint64_t>(info.st_size) &&
                    published.size == published.current.size() && published.device == info.st_dev &&
                    published.inode == info.st_ino &&
                    published.modified_seconds == info.st_mtim.tv_sec &&
                    published.modified_nanoseconds == info.st_mtim.tv_nsec;
  return "published " + std::to_string(published.current.size()) +
         (same ? "" : " (metadata differs)");
}

TEST(ReadDiskGraphCurrent, StampsEachKindOfPath) {
  struct Case {
    const char* name;
    std::function<fs::path(const FixtureDir&)> make;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing there", [](const FixtureDir& d) { return d.path() / "absent"; }, "missing"},
      {"a regular file", [](const FixtureDir& d) { return d.write("g.trn", "12345"); }, "file 5"},
      {"an empty file", [](const FixtureDir& d) { return d.write("g.trn", ""); }, "file 0"},
      {"a symbolic link to a file",
       [](const FixtureDir& d) {
         // The expected 3 is the size of the target. A stamp of the link itself would carry the
         // length of its stored path instead.
         d.write("g.trn", "123");
         fs::create_symlink(d.path() / "g.trn", d.path() / "link");
         return d.path() / "link";
       },
       "file 3"},
      {"a directory without CURRENT",
       [](const FixtureDir& d) {
         fs::create_directory(d.path() / "g");
         return d.path() / "g";
       },
       "legacy"},
      {"a directory with CURRENT",
       [](const FixtureDir& d) {
         // Four characters of gen_, twenty digits and the newline make the expected 25, so the
         // newline is kept in the stamp.
         d.write("g/CURRENT", "gen_00000000000000000001\n");
         return d.path() / "g";
       },
       "published 25"},
      {"CURRENT of exactly 4096 bytes",
       [](const FixtureDir& d) {
         // The limit is inclusive: 4096 bytes still publish, and the next case fails with one byte
         // more.
         d.write("g/CURRENT", std::string(4096, 'x'));
         return d.path() / "g";
       },
       "published 4096"},
      {"CURRENT of 4097 bytes",
       [](const FixtureDir& d) {
         d.write("g/CURRENT", std::string(4097, 'x'));
         return d.path() / "g";
       },
       "error: disk graph CURRENT pointer exceeds 4096 bytes"},
      {"an empty CURRENT",
       [](const FixtureDir& d) {
         d.write("g/CURRENT", "");
         return d.path() / "g";
       },
       "published 0"},
      {"CURRENT is a directory",
       [](const FixtureDir& d) {
         fs::create_directories(d.path() / "g" / "CURRENT");
         return d.path() / "g";
       },
       "legacy"},
      {"CURRENT is a named pipe",
       [](const FixtureDir& d) {
         fs::create_directory(d.path() / "g");
         // Opening a pipe for reading normally blocks until a writer appears, so a reader that
         // opened it plainly would hang here instead of answering legacy.
         EXPECT_EQ(::mkfifo((d.path() / "g" / "CURRENT").c_str(), 0600), 0);
         return d.path() / "g";
       },
       "legacy"},
      {"CURRENT is a dangling link",
       [](const FixtureDir& d) {
         fs::create_directory(d.path() / "g");
         fs::create_symlink(d.path() / "nowhere", d.path() / "g" / "CURRENT");
         return d.path() / "g";
       },
       "legacy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FixtureDir dir;
    const fs::path path = c.make(dir);
    EXPECT_EQ(describe(read_disk_graph_current(path), path), c.expected);
  }
}

TEST(ReadDiskGraphCurrent, AnOversizedCurrentIsInvalidData) {
  const FixtureDir dir;
  dir.write("g/CURRENT", std::string(10'000, 'x'));
  const auto stamp = read_disk_graph_current(dir.path() / "g");
  ASSERT_FALSE(stamp.has_value());
  EXPECT_EQ(stamp.error().kind, IoErrorKind::InvalidData);
}

TEST(ReadDiskGraphCurrent, APathBelowAFileIsTheSystemsError) {
  const FixtureDir dir;
  const fs::path file = dir.write("g.trn", "x");
  // The parent exists but is a file, which the system reports as error 20. That must stay an error
  // and not turn into the Missing stamp.
  const auto stamp = read_disk_graph_current(file / "inner");
  ASSERT_FALSE(stamp.has_value());
  EXPECT_EQ(stamp.error().message, "Not a directory (os error 20)");
}

TEST(ReadDiskGraphCurrent, StampsChangeWithTheBytesOrTimesTheyRecord) {
  const FixtureDir dir;
  const fs::path file = dir.write("g.trn", "abc");
  dir.write("g/CURRENT", "gen_00000000000000000001\n");
  const fs::path folder = dir.path() / "g";
  const auto file_before = read_disk_graph_current(file);
  const auto folder_before = read_disk_graph_current(folder);
  ASSERT_TRUE(file_before && folder_before);
  // Repeated reads of untouched files must agree, or the inequalities below would prove nothing.
  EXPECT_EQ(*read_disk_graph_current(file), *file_before);
  EXPECT_EQ(*read_disk_graph_current(folder), *folder_before);

  // A new modification time alone changes the stamp.
  const struct timespec past[2] = {{1'000'000, 5}, {1'000'000, 5}};
  // The first entry sets the access time and the second the modification time, here 1,000,000
  // seconds and 5 nanoseconds.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), past, 0), 0);
  EXPECT_NE(*read_disk_graph_current(file), *file_before);
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "CURRENT").c_str(), past, 0), 0);
  const auto folder_touched = read_disk_graph_current(folder);
  EXPECT_NE(*folder_touched, *folder_before);

  // Other CURRENT bytes of the same size with the time put back still differ.
  dir.write("g/CURRENT", "gen_00000000000000000002\n");
  // Writing the file renews its modification time. Without this reset the stamps could differ by
  // time alone and the bytes would go untested.
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "CURRENT").c_str(), past, 0), 0);
  EXPECT_NE(*read_disk_graph_current(folder), *folder_touched);

  // Stamps of different variants never compare equal; two Missing stamps do.
  EXPECT_NE(SourceStamp{SourceStamp::Missing{}}, *file_before);
  EXPECT_EQ(SourceStamp{SourceStamp::Missing{}}, SourceStamp{SourceStamp::Missing{}});
}

}  // namespace
}  // namespace disk_graph_current_tests
}  // namespace tarnel::engine
