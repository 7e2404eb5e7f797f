#include "engine/base/read_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine {
namespace read_file_tests {
namespace {

using fixtures::FixtureDir;

TEST(ReadWholeFile, ReadsARegularFileAndASymbolicLinkToOne) {
  const FixtureDir dir;
  const auto file = dir.write("a.bin", std::string("abc\0def", 7));
  std::filesystem::create_symlink(file, dir.path() / "link");
  for (const auto& path : {file, dir.path() / "link"}) {
    SCOPED_TRACE(path.string());
    const auto text = read_whole_file(path);
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(*text, std::string("abc\0def", 7));
    const auto bytes = read_whole_file_bytes(path);
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(bytes->size(), 7u);
  }
}

TEST(ReadWholeFile, AMissingFileKeepsTheSystemsText) {
  const FixtureDir dir;
  const auto out = read_whole_file(dir.path() / "missing");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind, IoErrorKind::NotFound);
  EXPECT_EQ(out.error().message, "No such file or directory (os error 2)");
}

// Each of these would end the host's load in an abort, a read that never returns, or a read
// without end: every one is refused before a byte is read, naming the path.
TEST(ReadWholeFile, RefusesPipesAndDevicesBeforeReading) {
  const FixtureDir dir;
  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto zero = dir.path() / "zero";
  std::filesystem::create_symlink("/dev/zero", zero);
  const auto fifo_link = dir.path() / "fifo_link";
  std::filesystem::create_symlink(fifo, fifo_link);
  const struct {
    const char* name;
    std::filesystem::path path;
    std::string expected;
  } cases[] = {
      {"named pipe", fifo, "'" + fifo.string() + "' is a named pipe, not a regular file"},
      {"link to a pipe", fifo_link,
       "'" + fifo_link.string() + "' is a named pipe, not a regular file"},
      {"link to /dev/zero", zero,
       "'" + zero.string() + "' is a character device, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = read_whole_file(c.path);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, IoErrorKind::InvalidInput);
    EXPECT_EQ(text.error().message, c.expected);
    const auto opened = open_regular_file(c.path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, c.expected);
  }
}

// A directory cannot hang a read: it fails at once with the system's error, as it always did,
// instead of ending the process through a stream exception.
TEST(ReadWholeFile, ADirectoryFailsWithTheSystemsError) {
  const FixtureDir dir;
  const auto out = read_whole_file(dir.path());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message, "Is a directory (os error 21)");
}

TEST(OpenRegularFile, ReportsTheLengthAndHandsTheDescriptorOver) {
  const FixtureDir dir;
  const auto file = dir.write("a.bin", "12345");
  auto opened = open_regular_file(file);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(opened->size(), 5u);
  const int fd = opened->release();
  EXPECT_GE(fd, 0);
  EXPECT_EQ(opened->fd(), -1);
  EXPECT_EQ(::close(fd), 0);
}

}  // namespace
}  // namespace read_file_tests
}  // namespace tarnel::engine
