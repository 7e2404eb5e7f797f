/*
 * Writes type_indices.bin files into a temporary fixture directory, loads them and checks the
 * three possible outcomes. A file can give an index, count as no index at all, or be refused with
 * an error. Most tests go through one path: describe the file as a struct, encode it to bytes,
 * write it, then load it with a resolver that turns numeric type keys into names. The damaged
 * cases start from one small valid file and change it just enough to reach a particular check.
 */
#include "engine/graph/storage/disk/type_index_file.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/graph/storage/disk/type_index.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/disk_arrays.h"

namespace tarnel::engine::disk {
namespace type_index_file_tests {
namespace {

using fixtures::entry;
using fixtures::TypeIndexEntry;
using fixtures::TypeIndicesFile;

// Keys 1..9 resolve to "T1".."T9"; key 100 and key 101 both resolve to "Same".
std::optional<std::string> resolve(std::uint64_t key) {
  // Any key outside these two groups stays unresolved, which the "unknown key" case uses with key
  // 50. The two keys sharing a name serve the "duplicate name" case.
  if (key >= 1 && key <= 9) return "T" + std::to_string(key);
  if (key == 100 || key == 101) return std::string("Same");
  return std::nullopt;
}

// The valid starting point: five nodes in all, with payloads of 12 and 8 bytes at four bytes per
// node.
TypeIndicesFile two_types() {
  TypeIndicesFile f;
  f.entries = {entry(1, {0, 2, 5}), entry(2, {1, 3})};
  return f;
}

// The fixture directory goes out of scope on return, so callers work with the loaded index alone
// and can't go back to the file by its path.
Result<std::optional<MappedTypeIndex>, IoError> load_bytes(const std::string& bytes) {
  fixtures::FixtureDir dir;
  dir.write("type_indices.bin", bytes);
  return load_type_indices(dir.path(), resolve);
}

TEST(TypeIndicesFile, LoadsAndLooksUpPayloadsInPlace) {
  auto loaded = load_bytes(fixtures::encode_type_indices(two_types()));
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  ASSERT_TRUE(loaded->has_value());
  const auto& mapped = **loaded;
  EXPECT_EQ(mapped.by_name.size(), 2u);
  auto t1 = mapped_type_lookup(mapped, "T1");
  ASSERT_TRUE(t1.has_value());
  // The lookup hands back the payload as stored, so it has to be wrapped as a mapped list before
  // its nodes can be read as numbers.
  EXPECT_EQ(node_list_to_vec(TypeNodeList::mapped(*t1)), (std::vector<std::uint32_t>{0, 2, 5}));
  EXPECT_FALSE(mapped_type_lookup(mapped, "T3").has_value());
}

// The result has two layers: an error means that loading failed, while a success holding an empty
// optional means there is no usable index. These cases must land in the second, so a caller can
// carry on without the file.
TEST(TypeIndicesFile, AbsentShortOrForeignFilesAreNoIndex) {
  {
    fixtures::FixtureDir dir;
    auto r = load_type_indices(dir.path(), resolve);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->has_value());
  }
  struct Case {
    std::string name;
    std::string bytes;
  };
  std::string foreign = fixtures::encode_type_indices(two_types());
  // Eight bytes replace eight bytes, so the length and everything after the magic stay valid and
  // the magic alone decides the outcome. The 31-byte case is likewise one byte short of the
  // 32-byte header.
  foreign.replace(0, 8, "TRNTIDX1");
  const std::vector<Case> cases = {
      {"31 bytes", fixtures::encode_type_indices(two_types()).substr(0, 31)},
      {"empty", ""},
      {"other magic", foreign},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = load_bytes(c.bytes);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_FALSE(r->has_value());
  }
}

TEST(TypeIndicesFile, RefusesDamagedFiles) {
  struct Case {
    std::string name;
    TypeIndicesFile file;
    std::string message;
  };
  // Takes a fresh valid file for each case, so changes never add up and the expected message can
  // be tied to the change made there.
  auto with = [](auto change) {
    TypeIndicesFile f = two_types();
    change(f);
    return f;
  };
  const std::string p = "invalid type_indices.bin: ";
  // The numbers follow from the layout: a 32-byte header, then 24 bytes per directory entry, so
  // two entries put the payloads at 80. The first is 12 bytes long, so the second belongs at 92,
  // and the gap case moves it to 96. In the overflow case the offset is 2^64 - 4, and adding 12
  // wraps round to 8. Four trailing bytes would hold a sixth node, and the wrong total claims four
  // nodes where five are stored.
  const std::vector<Case> cases = {
      {"version 2", with([](auto& f) { f.version = 2; }), p + "unsupported raw index version"},
      {"data start 57", with([](auto& f) {
         // With one entry the directory ends at 32 + 24 = 56, so a data start of 57 misses the
         // boundary by a single byte.
         f.entries = {entry(1, {})};
         f.data_start = 57;
       }),
       "type_indices.bin has an invalid directory/data boundary"},
      {"directory past the file", with([](auto& f) { f.entry_count = 1000; }),
       "type_indices.bin has an invalid directory/data boundary"},
      {"keys out of order", with([](auto& f) { f.entries[1].type_key = 1; }),
       p + "directory keys are not strictly increasing"},
      {"odd length", with([](auto& f) { f.entries[1].byte_length = 7; }),
       p + "payload length is not divisible by four"},
      {"range overflow", with([](auto& f) { f.entries[0].offset = ~std::uint64_t{0} - 3; }),
       p + "payload range overflow"},
      {"gap", with([](auto& f) { f.entries[1].offset = 32 + 48 + 12 + 4; }),
       p + "payloads overlap, contain gaps, or exceed the file"},
      {"repeated node", with([](auto& f) {
         // Equal neighbours are refused as well as falling ones, since the order has to be strict.
         f.entries[0].nodes = {3, 3};
       }),
       p + "node indices are not strictly increasing"},
      {"unknown key", with([](auto& f) { f.entries[1].type_key = 50; }),
       p + "directory contains an unresolved type key"},
      {"duplicate name", with([](auto& f) {
         // 100 and 101 are still strictly increasing, so the key order check passes and the clash
         // shows up once both resolve to "Same".
         f.entries[0].type_key = 100;
         f.entries[1].type_key = 101;
       }),
       p + "duplicate resolved type name"},
      {"trailing bytes", with([](auto& f) { f.trailing = "abcd"; }),
       p + "payload cardinality does not match the header"},
      {"wrong total", with([](auto& f) { f.total_nodes = 4; }),
       p + "payload cardinality does not match the header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = load_bytes(fixtures::encode_type_indices(c.file));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, IoErrorKind::InvalidData);
    // The exact message is compared because the error kind is the same in all these cases and
    // can't tell which check refused the file.
    EXPECT_EQ(r.error().message, c.message);
  }
}

TEST(TypeIndicesFile, AcceptsBoundaryShapes) {
  struct Case {
    std::string name;
    std::vector<TypeIndexEntry> entries;
  };
  // A file without entries still yields an index that is present and empty, unlike the missing or
  // foreign files that yield none.
  const std::vector<Case> cases = {
      {"no entries", {}},
      {"one entry, data start 56, empty payload", {entry(3, {})}},
      {"single value", {entry(3, {7})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TypeIndicesFile f;
    f.entries = c.entries;
    auto r = load_bytes(fixtures::encode_type_indices(f));
    ASSERT_TRUE(r.has_value()) << r.error().message;
    ASSERT_TRUE(r->has_value());
    for (const auto& e : c.entries) {
      auto payload = mapped_type_lookup(**r, "T" + std::to_string(e.type_key));
      ASSERT_TRUE(payload.has_value());
      // The size is in bytes, four for each node: {7} gives 4 and the empty payload gives 0, yet
      // the type is still found.
      EXPECT_EQ(payload->size(), 4 * e.nodes.size());
    }
  }
}

TEST(TypeIndicesFile, MappingFailureIsReturnedAsTheSystemError) {
  fixtures::FixtureDir dir;
  // A directory opens for reading but cannot be mapped.
  std::filesystem::create_directories(dir.path() / "type_indices.bin");
  auto r = load_type_indices(dir.path(), resolve);
  ASSERT_FALSE(r.has_value());
  // Just the common part of the message is matched, as the error number and its wording depend on
  // the system.
  EXPECT_NE(r.error().message.find("(os error"), std::string::npos) << r.error().message;
}

}  // namespace
}  // namespace type_index_file_tests
}  // namespace tarnel::engine::disk
