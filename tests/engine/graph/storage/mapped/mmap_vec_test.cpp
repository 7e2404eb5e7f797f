/*
 * Exercises an array that lives either over a mapped file or in memory, its byte-buffer
 * counterpart, and a helper that collects peers from pairs. Arrays from `open` keep changes
 * private and leave the file as it was, while `open_writable` writes to the file and grows it.
 * Length and capacity are separate: the count given at opening sets the length, the file size sets
 * the capacity, and `push` uses spare capacity before it grows. Access is checked against the
 * length, and a bad index in `get` or `set` ends the process, which the death tests rely on.
 */
#include "engine/graph/storage/mapped/mmap_vec.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine {
namespace mmap_vec_tests {
namespace {

// A 16-byte element, chosen so that a 100-byte file does not divide evenly.
struct Rec16 {
  std::uint64_t a;
  std::uint64_t b;
};

std::string u64_bytes(std::initializer_list<std::uint64_t> values) {
  std::string out;
  for (std::uint64_t v : values) out.append(reinterpret_cast<const char*>(&v), 8);
  return out;
}

std::uint64_t bytes_on_disk(const std::filesystem::path& p) {
  return std::filesystem::file_size(p);
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(MmapOrVec, OpenOnEmptyFileIsUnmappedAndEmpty) {
  fixtures::FixtureDir dir;
  const auto p = dir.write("empty.bin", "");
  auto v = MmapOrVec<std::uint64_t>::open(p.string(), 0);
  ASSERT_TRUE(v.has_value()) << v.error().message;
  EXPECT_TRUE(v->is_file_backed());
  EXPECT_FALSE(v->is_mapped());
  EXPECT_EQ(v->size(), 0u);
  EXPECT_EQ(v->capacity(), 0u);
  EXPECT_TRUE(v->as_slice().empty());
}

TEST(MmapOrVec, WritablePushesGrowFileWithFloorThenDoubling) {
  fixtures::FixtureDir dir;
  const auto p = dir.write("grow.bin", "");
  {
    // The inner block destroys the array before the file is measured and read back below.
    auto v = MmapOrVec<std::uint32_t>::open_writable(p.string(), 0);
    ASSERT_TRUE(v.has_value());
    // An empty file has no capacity, so the first push grows it to the 64-element floor: 64 * 4 =
    // 256 bytes.
    ASSERT_TRUE(v->push(7).has_value());
    EXPECT_TRUE(v->is_mapped());
    EXPECT_EQ(v->capacity(), 64u);
    EXPECT_EQ(bytes_on_disk(p), 64u * 4);
    EXPECT_EQ(v->get(0), 7u);
    // These pushes bring the length to 65. The last one no longer fits in 64 and doubles the
    // capacity to 128.
    for (std::uint32_t i = 1; i < 65; ++i) ASSERT_TRUE(v->push(i).has_value());
    EXPECT_EQ(v->capacity(), 128u);
    EXPECT_EQ(v->size(), 65u);
    EXPECT_EQ(v->get(64), 64u);
  }
  // Releasing keeps the file at capacity x width; the pushed elements reached it.
  EXPECT_EQ(bytes_on_disk(p), 128u * 4);
  const std::string bytes = read_file(p);
  std::uint32_t first = 0;
  std::memcpy(&first, bytes.data(), 4);
  EXPECT_EQ(first, 7u);
}

TEST(MmapOrVec, WritablePushWithinCapacityDoesNotResize) {
  fixtures::FixtureDir dir;
  const auto p = dir.write("six.bin", u64_bytes({1, 2, 3, 4, 5, 6}));
  // Five of the six stored elements are in use. The next push therefore overwrites the stored 6 in
  // slot 5 and leaves the file at 48 bytes.
  auto v = MmapOrVec<std::uint64_t>::open_writable(p.string(), 5);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->capacity(), 6u);
  ASSERT_TRUE(v->push(60).has_value());
  EXPECT_EQ(bytes_on_disk(p), 48u);
  EXPECT_EQ(v->capacity(), 6u);
  // max(7, 12) is below the 64-element floor.
  ASSERT_TRUE(v->push(70).has_value());
  EXPECT_EQ(v->capacity(), 64u);
  EXPECT_EQ(bytes_on_disk(p), 64u * 8);
  EXPECT_EQ(v->get(5), 60u);
  EXPECT_EQ(v->get(6), 70u);
}

TEST(MmapOrVec, WritableGrowthDoublesLargeCapacity) {
  fixtures::FixtureDir dir;
  std::string bytes(100 * 8, '\0');
  const auto p = dir.write("hundred.bin", bytes);
  auto v = MmapOrVec<std::uint64_t>::open_writable(p.string(), 100);
  ASSERT_TRUE(v.has_value());
  // Above the floor, doubling decides: a full capacity of 100 becomes 200.
  ASSERT_TRUE(v->push(1).has_value());
  EXPECT_EQ(v->capacity(), 200u);
  EXPECT_EQ(bytes_on_disk(p), 200u * 8);
}

TEST(MmapOrVec, OpenMapsWholeFileEvenWithRemainder) {
  fixtures::FixtureDir dir;
  const auto p = dir.write("rec.bin", std::string(100, 'x'));
  auto v = MmapOrVec<Rec16>::open(p.string(), 3);
  ASSERT_TRUE(v.has_value());
  // 100 / 16 gives six whole records; the last four bytes do not count.
  EXPECT_EQ(v->capacity(), 6u);
  EXPECT_EQ(v->size(), 3u);
  EXPECT_EQ(v->as_slice().size(), 3u);
  // Record 3 is mapped but lies past the length of 3, and the length is the bound that counts.
  EXPECT_DEATH((void)v->get(3), "MmapOrVec index out of bounds");
}

TEST(MmapOrVec, OpenFailures) {
  fixtures::FixtureDir dir;
  const auto p = dir.write("forty.bin", std::string(40, '\0'));
  // Six elements need 48 bytes, more than the 40 in the file.
  auto v = MmapOrVec<std::uint64_t>::open(p.string(), 6);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(v.error().message, "File too small: 40 bytes for 6 elements of size 8");

  // A missing file is an error here even for a count of 0, unlike in `load_column_file`, which
  // returns an empty array.
  auto missing = MmapOrVec<std::uint64_t>::open((dir.path() / "nope.bin").string(), 0);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
}

TEST(MmapOrVec, GraphFilesAreNeverWritten) {
  fixtures::FixtureDir dir;
  const std::string original = u64_bytes({10, 20, 30});
  const auto p = dir.write("ro.bin", original);
  // With the write bits removed, opening and changing the array must not depend on write access to
  // the file.
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  // Length 2 of capacity 3 leaves one spare slot. Pushing 31 replaces the 30 there in a private
  // page; pushing 40 needs a fourth slot, so the array moves to memory and takes the earlier
  // changes with it.
  auto v = MmapOrVec<std::uint64_t>::open(p.string(), 2);
  ASSERT_TRUE(v.has_value()) << v.error().message;
  v->set(0, 11);
  ASSERT_TRUE(v->push(31).has_value());  // within capacity: a private page
  ASSERT_TRUE(v->push(40).has_value());  // past capacity: continues in memory
  EXPECT_FALSE(v->is_file_backed());
  EXPECT_EQ(v->size(), 4u);
  EXPECT_EQ(v->get(0), 11u);
  EXPECT_EQ(v->get(1), 20u);
  EXPECT_EQ(v->get(2), 31u);
  EXPECT_EQ(v->get(3), 40u);
  EXPECT_EQ(read_file(p), original);
}

TEST(MmapOrVec, InMemoryGrowthAndTruncate) {
  MmapOrVec<std::uint64_t> v;
  // In memory the first capacity depends on the element width: 4 for eight-byte elements, 8 for
  // single bytes. The fifth push below doubles 4 to 8.
  ASSERT_TRUE(v.push(1).has_value());
  EXPECT_EQ(v.capacity(), 4u);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(v.push(2).has_value());
  EXPECT_EQ(v.capacity(), 8u);
  MmapOrVec<std::uint8_t> b;
  ASSERT_TRUE(b.push(1).has_value());
  EXPECT_EQ(b.capacity(), 8u);

  v.truncate(2);
  EXPECT_EQ(v.size(), 2u);
  // Truncating to more than the length changes nothing; it does not extend the array.
  v.truncate(10);
  EXPECT_EQ(v.size(), 2u);
  v.set(1, 9);
  EXPECT_EQ((std::vector<std::uint64_t>(v.as_slice().begin(), v.as_slice().end())),
            (std::vector<std::uint64_t>{1, 9}));
  // `try_get` reports a bad index as an empty result, where `set` on the same index ends the
  // process.
  EXPECT_FALSE(v.try_get(2).has_value());
  EXPECT_DEATH(v.set(2, 0), "MmapOrVec index out of bounds");
}

TEST(MmapOrVec, FileBackedTruncateKeepsCapacity) {
  fixtures::FixtureDir dir;
  const auto p = dir.write("t.bin", u64_bytes({1, 2, 3}));
  auto v = MmapOrVec<std::uint64_t>::open(p.string(), 3);
  ASSERT_TRUE(v.has_value());
  v->truncate(1);
  EXPECT_EQ(v->size(), 1u);
  EXPECT_EQ(v->capacity(), 3u);
  EXPECT_DEATH((void)v->get(1), "MmapOrVec index out of bounds");
}

TEST(MmapBytes, WriteAtOnlyInMemoryAndInsideLength) {
  MmapBytes mem(std::vector<std::uint8_t>(10, 0));
  const std::uint8_t three[3] = {1, 2, 3};
  // Three bytes at offset 8 would end at 11 in a buffer of 10, so the write is refused; at offset
  // 7 they end exactly at 10.
  EXPECT_FALSE(mem.write_at(8, three));
  EXPECT_TRUE(mem.write_at(7, three));
  EXPECT_EQ(mem.as_slice()[9], 3);

  fixtures::FixtureDir dir;
  const auto p = dir.write("b.bin", "abcdef");
  auto mapped = MmapBytes::map_file(p.string(), 4);
  ASSERT_TRUE(mapped.has_value());
  EXPECT_EQ(mapped->as_string_view(), "abcd");
  EXPECT_EQ(mapped->capacity(), 6u);
  // The range would fit, but a mapped buffer refuses writes altogether.
  EXPECT_FALSE(mapped->write_at(0, three));
  EXPECT_EQ(read_file(p), "abcdef");
  // The copy covers the length of 4, not the six mapped bytes.
  EXPECT_EQ(mapped->to_vec().size(), 4u);
}

TEST(MmapBytes, MapFileEdgeCases) {
  fixtures::FixtureDir dir;
  const auto empty = dir.write("e.bin", "");
  auto e = MmapBytes::map_file(empty.string(), 0);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->size(), 0u);
  EXPECT_TRUE(e->as_slice().empty());

  const auto small = dir.write("s.bin", "ab");
  auto s = MmapBytes::map_file(small.string(), 3);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(s.error().message, "File too small for byte buffer");
}

TEST(MmapOrVec, ReadFileCopiesWhatTheArrayShowsOnlyWhereTheFileHoldsIt) {
  fixtures::FixtureDir dir;
  const auto p = dir.write("r.bin", u64_bytes({10, 11, 12, 13, 14}));
  auto v = MmapOrVec<std::uint64_t>::open(p.string(), 4);
  ASSERT_TRUE(v.has_value());
  // The size of `out` sets how many elements are read. Three from index 1 end at 4, exactly the
  // length in use.
  std::vector<std::uint64_t> out(3, 0);
  ASSERT_TRUE(v->read_file(1, out));
  EXPECT_EQ(out, (std::vector<std::uint64_t>{11, 12, 13}));
  // Past the length in use, though within the file.
  EXPECT_FALSE(v->read_file(2, out));
  // An empty read is allowed at the index equal to the length.
  EXPECT_TRUE(v->read_file(4, std::span<std::uint64_t>()));
  // Written through the private mapping: the file no longer holds what the array shows.
  v->set(2, 99);
  EXPECT_FALSE(v->read_file(0, out));
  // Held in memory: no file.
  const MmapOrVec<std::uint64_t> held(std::vector<std::uint64_t>{1, 2, 3});
  EXPECT_FALSE(held.read_file(0, out));
  // A shared scratch file holds the writes.
  const auto q = dir.write("w.bin", "");
  auto w = MmapOrVec<std::uint64_t>::open_writable(q.string(), 0);
  ASSERT_TRUE(w.has_value());
  // Pushes 0, 1, 4, 9, 16. Setting index 1 to 7 afterwards must show in the file read, which gives
  // 0, 7, 4.
  for (std::uint64_t i = 0; i < 5; ++i) ASSERT_TRUE(w->push(i * i).has_value());
  w->set(1, 7);
  ASSERT_TRUE(w->read_file(0, out));
  EXPECT_EQ(out, (std::vector<std::uint64_t>{0, 7, 4}));
}

// A pair whose second half is 0xFFFFFFFF is a hole, so 9 and 5 drop out. Live peers come from the
// array first, then from the extra list, each in stored order.
TEST(CollectLivePeers, SkipsHolesInArrayAndExtra) {
  MmapOrVec<U32Pair> arr(std::vector<U32Pair>{{7, 0}, {9, 0xFFFFFFFF}, {4, 2}});
  const std::vector<U32Pair> extra{{5, 0xFFFFFFFF}, {6, 1}};
  EXPECT_EQ(collect_live_peers(arr, 0, 3, std::span<const U32Pair>(extra)),
            (std::vector<std::uint32_t>{7, 4, 6}));
  // The range excludes its end: 1 to 2 covers the hole alone and yields nothing.
  EXPECT_EQ(collect_live_peers(arr, 1, 2), (std::vector<std::uint32_t>{}));
}

}  // namespace
}  // namespace mmap_vec_tests
}  // namespace tarnel::engine
