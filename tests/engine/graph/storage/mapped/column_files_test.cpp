/*
 * Exercises loading arrays of fixed-width numbers from column files. A load takes a path without
 * its ending: `arr` is found as `arr.bin` and mapped in place, or as `arr.bin.zst` and
 * decompressed into a cache directory, from which it is mapped. The element count is either
 * declared by the caller or worked out from the data length, and the optional variant turns a
 * missing file into an empty array. Each test has its own fixture directory, so no cache content
 * carries over between tests.
 */
#include "engine/graph/storage/mapped/column_files.h"

#include <sys/resource.h>
#include <zstd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/zstd_frames.h"

namespace tarnel::engine {
namespace column_files_tests {
namespace {

// Appends the eight bytes of each value in host order, which is how a mapped array reads them
// back.
std::string u64_bytes(std::initializer_list<std::uint64_t> values) {
  std::string out;
  for (std::uint64_t v : values) out.append(reinterpret_cast<const char*>(&v), 8);
  return out;
}

std::string zstd(const std::string& raw) {
  // The bound is the worst-case compressed size, so one call is enough; the resize below cuts the
  // unused tail.
  std::string out(ZSTD_compressBound(raw.size()), '\0');
  const std::size_t n = ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), 3);
  out.resize(n);
  return out;
}

std::vector<std::uint64_t> values(const MmapOrVec<std::uint64_t>& v) {
  return {v.as_slice().begin(), v.as_slice().end()};
}

TEST(TrimZstSuffix, RemovesEveryTrailingRepetition) {
  const struct {
    const char* name;
    const char* input;
    const char* expected;
  } cases[] = {
      {"single", "out_edges.bin.zst", "out_edges.bin"},
      {"double", "x.bin.zst.zst", "x.bin"},
      {"none", "x.bin", "x.bin"},
      {"only suffix", ".zst", ""},
      {"inner only", "a.zst.bin", "a.zst.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trim_zst_suffix(c.input), c.expected);
  }
}

TEST(LoadColumnFile, CountZeroTouchesNothing) {
  fixtures::FixtureDir dir;
  dir.write("arr.bin", u64_bytes({1, 2}));
  // The file holds two elements, but a count of 0 returns before the cache directory is created.
  auto v = load_column_file<std::uint64_t>(dir.path() / "arr", 0, dir.path() / "cache");
  ASSERT_TRUE(v.has_value());
  EXPECT_FALSE(v->is_file_backed());
  EXPECT_EQ(v->size(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "cache"));
}

TEST(LoadColumnFile, MapsUncompressedFileReadOnly) {
  fixtures::FixtureDir dir;
  dir.write("arr.bin", u64_bytes({1, 2, 3}));
  // The declared count sets the size: two of the three stored elements are visible.
  auto v = load_column_file<std::uint64_t>(dir.path() / "arr", 2, dir.path() / "cache");
  ASSERT_TRUE(v.has_value()) << v.error().message;
  EXPECT_TRUE(v->is_file_backed());
  EXPECT_FALSE(v->is_writable_file());
  EXPECT_EQ(values(*v), (std::vector<std::uint64_t>{1, 2}));

  // Four elements need 32 bytes and the file has 24, so the load fails instead of returning a
  // shorter array.
  auto small = load_column_file<std::uint64_t>(dir.path() / "arr", 4, dir.path() / "cache");
  ASSERT_FALSE(small.has_value());
  EXPECT_EQ(small.error().message, "File too small: 24 bytes for 4 elements of size 8");
}

TEST(LoadColumnFile, NeitherFileGivesEmptyArray) {
  fixtures::FixtureDir dir;
  // A missing column is a success of size 0 even though five elements were declared, so a caller
  // has to compare the size with its count.
  auto v = load_column_file<std::uint64_t>(dir.path() / "absent", 5, dir.path() / "cache");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->size(), 0u);
}

TEST(LoadColumnFile, DecompressesIntoPrivateCache) {
  fixtures::FixtureDir dir;
  dir.write("out_edges.bin.zst", zstd(u64_bytes({5, 6, 7, 8, 9})));
  // Neither directory level exists yet; the load creates both.
  const auto cache = dir.path() / "scratch" / "_zst_cache";
  auto v = load_column_file<std::uint64_t>(dir.path() / "out_edges", 5, cache);
  ASSERT_TRUE(v.has_value()) << v.error().message;
  EXPECT_EQ(values(*v), (std::vector<std::uint64_t>{5, 6, 7, 8, 9}));
  EXPECT_EQ(v->path(), (cache / "out_edges.bin").string());
  // Masking with `all` leaves out the set-id and sticky bits, so the comparison is about the rwx
  // bits: owner only.
  EXPECT_EQ(std::filesystem::status(cache).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // The earlier load already left a 40-byte `out_edges.bin` in this cache; a count of 6 needs 48
  // bytes and is still refused.
  auto short_data = load_column_file<std::uint64_t>(dir.path() / "out_edges", 6, cache);
  ASSERT_FALSE(short_data.has_value());
  EXPECT_EQ(short_data.error().message, "File too small: 40 bytes for 6 elements of size 8");
}

TEST(LoadColumnFile, KeepsOnlyDeclaredElements) {
  fixtures::FixtureDir dir;
  // The stream expands to 1 MiB, but two elements of 8 bytes are declared, so the cached file ends
  // at 16 bytes.
  dir.write("a.bin.zst", zstd(std::string(1 << 20, '\x01')));
  auto v = load_column_file<std::uint64_t>(dir.path() / "a", 2, dir.path() / "c");
  ASSERT_TRUE(v.has_value()) << v.error().message;
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "c" / "a.bin"), 16u);
}

// While it lives, no file of this process may grow past `bytes`: a write beyond fails with EFBIG
// instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // The signal is ignored before the limit drops, since the default action of SIGXFSZ ends the
    // process.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Just the soft limit is lowered. The hard limit keeps its saved value, so the destructor can
    // raise the soft one again without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undoes the constructor in reverse: the old limit returns first, so the old signal handling is
  // not active under the small limit.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  // The limit and the signal handler belong to the whole process; a copy would restore them a
  // second time, possibly too early.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// A stream whose frames cannot hold the declared elements is measured, never copied: a zero
// bomb one element short of the count writes nothing to the cache.
TEST(LoadColumnFile, AStreamTooShortForTheCountIsNotCopied) {
  fixtures::FixtureDir dir;
  // 64 MiB of zeros is 67108864 bytes, or 8388608 elements. Case "a" declares one more than that.
  const std::uint64_t zeros = 64ull << 20;
  dir.write("a.bin.zst", fixtures::zstd_zeros(zeros));
  dir.write("b.bin.zst", zstd(u64_bytes({1, 2, 3})));
  const struct {
    const char* name;
    std::uint64_t count;
    std::string expected;
  } cases[] = {
      {"a", zeros / 8 + 1, "File too small: 67108864 bytes for 8388609 elements of size 8"},
      {"b", 4, "File too small: 24 bytes for 4 elements of size 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cache = dir.path() / "cache";
    Result<MmapOrVec<std::uint64_t>, IoError> v;
    {
      // The limit covers the load alone and is lifted before the assertions run. At 1 MiB, copying
      // the 64 MiB stream would hit the limit and could not end in the expected size message.
      FileSizeLimit limit(1 << 20);
      v = load_column_file<std::uint64_t>(dir.path() / c.name, c.count, cache);
    }
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().message, c.expected);
    EXPECT_FALSE(std::filesystem::exists(cache / (std::string(c.name) + ".bin")));
  }
}

TEST(LoadColumnFile, DoubleZstSuffixCopiedWithoutSuffixes) {
  fixtures::FixtureDir dir;
  dir.write("x.bin.zst.zst", "ignored");
  auto copy = column_files_detail::decompress_to_cache(dir.path() / "x.bin.zst.zst",
                                                       dir.path() / "c", 0, false);
  // Not a zstd stream: refused, but nothing was written next to the graph file.
  EXPECT_FALSE(copy.has_value());
  dir.write("y.bin.zst.zst", zstd(u64_bytes({4})));
  // The 8 equals the byte length of the single value in the stream. Both suffixes are dropped, so
  // the cached copy is named `y.bin`.
  auto ok = column_files_detail::decompress_to_cache(dir.path() / "y.bin.zst.zst", dir.path() / "c",
                                                     8, false);
  ASSERT_TRUE(ok.has_value()) << ok.error().message;
  EXPECT_EQ(ok->path, dir.path() / "c" / "y.bin");
}

TEST(LoadColumnFile, RefusesCacheBehindPlantedLink) {
  fixtures::FixtureDir dir;
  dir.write("arr.bin.zst", zstd(u64_bytes({1})));
  std::filesystem::create_directory(dir.path() / "victim");
  // The cache path is a link to an existing directory. The load has to fail instead of following
  // it, and the empty target shows that nothing was written through the link.
  std::filesystem::create_directory_symlink(dir.path() / "victim", dir.path() / "cache");
  auto v = load_column_file<std::uint64_t>(dir.path() / "arr", 1, dir.path() / "cache");
  ASSERT_FALSE(v.has_value());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "victim"));
}

TEST(LoadColumnFileSized, CountsFromDataLength) {
  fixtures::FixtureDir dir;
  dir.write("seven.bin", std::string(7, '\0'));
  // Seven bytes hold no whole 8-byte element, which gives an empty array and not an error.
  auto seven = load_column_file_sized<std::uint64_t>(dir.path() / "seven", dir.path() / "c", 64);
  ASSERT_TRUE(seven.has_value());
  EXPECT_EQ(seven->size(), 0u);

  dir.write("two.bin", u64_bytes({1, 2}) + "xyz");
  // 19 bytes give 19 / 8 = 2 elements and the last three bytes are ignored. The limit of 0 does
  // not stop an uncompressed file.
  auto two = load_column_file_sized<std::uint64_t>(dir.path() / "two", dir.path() / "c", 0);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(values(*two), (std::vector<std::uint64_t>{1, 2}));

  dir.write("z.bin.zst", zstd(u64_bytes({7, 8, 9})));
  // For a compressed file the last argument bounds the decompressed bytes: 24 exceeds 16 and
  // fails, while a limit of exactly 24 is accepted below.
  auto bounded = load_column_file_sized<std::uint64_t>(dir.path() / "z", dir.path() / "c", 16);
  ASSERT_FALSE(bounded.has_value());
  EXPECT_EQ(bounded.error().kind, IoErrorKind::InvalidData);
  auto fits = load_column_file_sized<std::uint64_t>(dir.path() / "z", dir.path() / "c", 24);
  ASSERT_TRUE(fits.has_value()) << fits.error().message;
  EXPECT_EQ(values(*fits), (std::vector<std::uint64_t>{7, 8, 9}));

  dir.write("tiny.bin.zst", zstd("abc"));
  auto tiny = load_column_file_sized<std::uint64_t>(dir.path() / "tiny", dir.path() / "c", 24);
  ASSERT_TRUE(tiny.has_value());
  EXPECT_EQ(tiny->size(), 0u);
}

// Twelve bytes give 12 / 8 = 1 or 12 / 4 = 3 elements, depending on the type. A missing file and
// an empty one both have size 0, so size alone does not tell them apart.
TEST(LoadOptionalColumnFile, NeverFails) {
  fixtures::FixtureDir dir;
  dir.write("twelve.bin", std::string(12, '\0'));
  EXPECT_EQ(load_optional_column_file<std::uint64_t>(dir.path() / "twelve").size(), 1u);
  EXPECT_EQ(load_optional_column_file<std::uint32_t>(dir.path() / "twelve").size(), 3u);
  EXPECT_EQ(load_optional_column_file<std::uint64_t>(dir.path() / "missing").size(), 0u);
  dir.write("empty.bin", "");
  EXPECT_EQ(load_optional_column_file<std::uint64_t>(dir.path() / "empty").size(), 0u);
}

}  // namespace
}  // namespace column_files_tests
}  // namespace tarnel::engine
