/*
 * Feeds handmade bytes to the decoders of three fast-load sidecars: the type index, the id index
 * and the type connectivity table. The fixture writers take a description plus a damage block that
 * overrides header fields or appends bytes, so a case can break one rule at a time. Answers have
 * two layers: the outer result holds an error for a broken file, and the inner optional is empty
 * when the file is not recognised or when an id index holds a general block. Files store type keys
 * instead of names, so decoding needs an interner that maps keys back.
 */
#include "engine/graph/io/directory/fast_load_sidecars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/graph/io/graph_builder.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/sidecar_writer.h"
#include "tools/graph_writer/zstd_frames.h"

// The case tables name only the knobs they change; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
// g++ 12 takes the designated-initializer temporaries of the case tables for uninitialised reads.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace tarnel::engine {
namespace fast_load_sidecars_tests {
namespace {

using fixtures::byte_span;
using fixtures::name_key;
using fixtures::SidecarDamage;

// Interns by text alone, so the interner derives the keys itself. The tests write name_key values
// into the files and rely on the two agreeing. A failed insertion is reported without stopping the
// test.
StringInterner interner_of(const std::vector<std::string>& names) {
  StringInterner interner;
  for (const auto& n : names) EXPECT_TRUE(interner.intern(n).has_value());
  return interner;
}

// Type names whose keys sort as listed.
std::vector<std::string> sorted_by_key(std::vector<std::string> names) {
  // Key order need not be alphabetical, and the index decoders require strictly increasing keys.
  // Sorting here lets the tests write kTypes[0], kTypes[1] and kTypes[2] in file order without
  // knowing the key values.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return name_key(a) < name_key(b); });
  return names;
}

const std::vector<std::string> kTypes = sorted_by_key({"Person", "City", "Robot"});

// --- type index ----------------------------------------------------------------------------

TEST(TypeIndicesSidecar, DecodesEachTypesNodeList) {
  const auto interner = interner_of(kTypes);
  const auto bytes =
      fixtures::type_indices_sidecar_bytes({.types = {{name_key(kTypes[0]), {0, 4, 9}},
                                                      {name_key(kTypes[1]), {}},
                                                      {name_key(kTypes[2]), {1, 2}}}});
  const auto table = load_type_indices_sidecar(byte_span(bytes), interner);
  ASSERT_TRUE(table.has_value()) << table.error().message;
  ASSERT_TRUE(table->has_value());
  // Keys have become names, and the type with no nodes keeps an entry with an empty list.
  const TypeNodeTable expected{{kTypes[0], {0, 4, 9}}, {kTypes[1], {}}, {kTypes[2], {1, 2}}};
  EXPECT_EQ(**table, expected);
}

TEST(TypeIndicesSidecar, EmptyIndexIsThirtyTwoBytes) {
  const auto bytes = fixtures::type_indices_sidecar_bytes({});
  // The file stores one offset more than it has types, so an index without types still holds one
  // 8-byte offset; the other 24 bytes are the header.
  ASSERT_EQ(bytes.size(), 32u);
  const auto table = load_type_indices_sidecar(byte_span(bytes), StringInterner());
  ASSERT_TRUE(table.has_value());
  ASSERT_TRUE(table->has_value());
  EXPECT_TRUE((*table)->empty());
}

TEST(TypeIndicesSidecar, UnrecognisedFilesGiveNothing) {
  // Cut to 23 bytes, the file is one short of its header and cannot be recognised. This and a
  // foreign magic count as success without a table, unlike a wrong version, which is an error.
  const auto valid = fixtures::type_indices_sidecar_bytes({});
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"23 bytes", valid.substr(0, 23)},
           {"other magic", fixtures::type_indices_sidecar_bytes(
                               {.damage = SidecarDamage{.magic = std::string("TRNTIDX2")}})}}) {
    SCOPED_TRACE(name);
    const auto table = load_type_indices_sidecar(byte_span(bytes), StringInterner());
    ASSERT_TRUE(table.has_value());
    EXPECT_FALSE(table->has_value());
  }
}

TEST(TypeIndicesSidecar, RefusesDamagedFiles) {
  const auto interner = interner_of(kTypes);
  const auto k0 = name_key(kTypes[0]);
  const auto k1 = name_key(kTypes[1]);
  const std::uint64_t unknown = name_key("NotInterned");
  struct Case {
    std::string name;
    fixtures::TypeIndexSidecar file;
    std::string expected;
    // Null selects the shared interner with the three type names.
    const StringInterner* interner = nullptr;
  };
  const StringInterner empty;
  // Here l is the total number of node ids, at 4 bytes each. With 2^62 ids the array needs 2^64
  // bytes, which does not fit in 64 bits. With 2^62 - 1 it needs 2^64 - 4, which fits, but adding
  // the keys and offsets of 0xFFFFFFFF types overflows the sum. Both cases must be refused by
  // arithmetic on the header, before sizes are compared with the real file.
  const std::vector<Case> cases = {
      {"version 2", {.damage = {.version = 2}}, "unsupported type_indices.bin.zst version"},
      {"l above 2^62 - 1",
       {.total = std::uint64_t{1} << 62},
       "type index node array size overflow"},
      {"total size overflows",
       {.total = (std::uint64_t{1} << 62) - 1, .damage = {.count = 0xFFFFFFFFu}},
       "type index total size overflow"},
      {"one byte longer",
       {.types = {{k0, {1}}}, .damage = {.trailing = "x"}},
       "type_indices.bin.zst size does not match header"},
      {"first offset not zero",
       {.types = {{k0, {1}}}, .offsets = std::vector<std::uint64_t>{1, 1}},
       "type index offsets must start at zero"},
      {"equal keys",
       {.types = {{k0, {1}}, {k0, {2}}}},
       "type index keys are not strictly increasing"},
      {"decreasing keys",
       {.types = {{k1, {1}}, {k0, {2}}}},
       "type index keys are not strictly increasing"},
      {"offset past l",
       {.types = {{k0, {1}}, {k1, {2}}}, .offsets = std::vector<std::uint64_t>{0, 3, 2}},
       "type index offsets are not monotonic or contained"},
      {"offsets go back",
       {.types = {{k0, {1, 2}}, {k1, {}}}, .offsets = std::vector<std::uint64_t>{0, 2, 1}},
       "type index offsets are not monotonic or contained"},
      {"unresolved key", {.types = {{unknown, {1}}}}, "type index contains an unresolved type key"},
      {"empty interner",
       {.types = {{k0, {1}}}},
       "type index contains an unresolved type key",
       &empty},
      {"repeated node",
       {.types = {{k0, {3, 3}}}},
       "type index node ids are not strictly increasing"},
      {"last offset short of l",
       {.types = {{k0, {1, 2}}}, .offsets = std::vector<std::uint64_t>{0, 1}},
       "type index final offset disagrees with node count"},
  };
  // The offsets bound the node lists. With l = 2, the offsets 0, 3, 2 reach past the array and 0,
  // 2, 1 run backwards, which share a message; 0, 1 stay in order but leave the second node id
  // outside the list, which has its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = fixtures::type_indices_sidecar_bytes(c.file);
    const auto table =
        load_type_indices_sidecar(byte_span(bytes), c.interner ? *c.interner : interner);
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(table.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(table.error().message, c.expected);
  }
}

// An interner in which two keys hold one text, as an interner filled from a damaged file can.
StringInterner interner_with_one_name_twice() {
  // try_intern takes the key as given instead of deriving it from the text, which is how keys 1
  // and 2 can both hold the same name.
  StringInterner interner;
  EXPECT_TRUE(interner.try_intern(InternedKey(1), "Dup").has_value());
  EXPECT_TRUE(interner.try_intern(InternedKey(2), "Dup").has_value());
  return interner;
}

TEST(TypeIndicesSidecar, DuplicateNamesAreRefused) {
  // Keys 1 and 2 increase and both resolve, so the earlier checks pass. The clash shows only after
  // resolution, when two entries would land on the same name in a table keyed by name.
  const auto bytes = fixtures::type_indices_sidecar_bytes({.types = {{1, {1}}, {2, {1}}}});
  const auto table = load_type_indices_sidecar(byte_span(bytes), interner_with_one_name_twice());
  ASSERT_FALSE(table.has_value());
  EXPECT_EQ(table.error().message, "type index contains duplicate type names");
}

TEST(IdIndicesSidecar, DuplicateNamesAreRefused) {
  const auto bytes = fixtures::id_indices_sidecar_bytes(
      {.blocks = {{.type_key = 1, .pairs = {{1, 1}}}, {.type_key = 2, .pairs = {{1, 2}}}}});
  const auto table = load_id_indices_sidecar(byte_span(bytes), interner_with_one_name_twice());
  ASSERT_FALSE(table.has_value());
  EXPECT_EQ(table.error().message, "id index contains duplicate type names");
}

// --- id index ------------------------------------------------------------------------------

TEST(IdIndicesSidecar, DecodesIntegerBlocks) {
  const auto interner = interner_of(kTypes);
  // kTypes[1] has no block at all, whereas kTypes[2] has one without pairs. The table has size 2,
  // so a type gets an entry through its block, even an empty one.
  const auto bytes = fixtures::id_indices_sidecar_bytes(
      {.blocks = {{.type_key = name_key(kTypes[0]), .pairs = {{10, 3}, {20, 1}, {30, 7}}},
                  {.type_key = name_key(kTypes[2]), .pairs = {}}}});
  const auto table = load_id_indices_sidecar(byte_span(bytes), interner);
  ASSERT_TRUE(table.has_value()) << table.error().message;
  ASSERT_TRUE(table->has_value());
  ASSERT_EQ((*table)->size(), 2u);
  // std::get throws if the block was decoded as another body, so this line also checks the
  // variant.
  const auto& first = std::get<IntegerIdBody>((*table)->at(kTypes[0]));
  EXPECT_EQ(first, (IntegerIdBody{{10, 3}, {20, 1}, {30, 7}}));
  EXPECT_TRUE(std::get<IntegerIdBody>((*table)->at(kTypes[2])).empty());
}

TEST(IdIndicesSidecar, GeneralBlockMeansNoFastLoad) {
  const auto interner = interner_of(kTypes);
  // The first block is a complete integer block, yet the second, with variant 1, makes the decoder
  // give up the whole table. The answer is no table and not an error, because the general block is
  // complete and within the size limit.
  const auto bytes = fixtures::id_indices_sidecar_bytes(
      {.blocks = {{.type_key = name_key(kTypes[0]), .pairs = {{1, 1}}},
                  {.type_key = name_key(kTypes[1]), .variant = 1, .blob = "abc"}}});
  const auto table = load_id_indices_sidecar(byte_span(bytes), interner);
  ASSERT_TRUE(table.has_value()) << table.error().message;
  EXPECT_FALSE(table->has_value());
}

TEST(IdIndicesSidecar, UnrecognisedFilesGiveNothing) {
  const auto valid = fixtures::id_indices_sidecar_bytes({});
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"15 bytes", valid.substr(0, 15)},
           {"raw index magic", fixtures::id_indices_sidecar_bytes(
                                   {.damage = SidecarDamage{.magic = std::string("TRNIIDXR")}})}}) {
    SCOPED_TRACE(name);
    const auto table = load_id_indices_sidecar(byte_span(bytes), StringInterner());
    ASSERT_TRUE(table.has_value());
    EXPECT_FALSE(table->has_value());
  }
}

TEST(IdIndicesSidecar, RefusesDamagedFiles) {
  const auto interner = interner_of(kTypes);
  const auto k0 = name_key(kTypes[0]);
  const auto k1 = name_key(kTypes[1]);
  using Block = fixtures::IdIndexSidecarBlock;
  struct Case {
    std::string name;
    fixtures::IdIndexSidecar file;
    std::string expected;
  };
  // Here c is the number of pairs in a block, at 4 bytes for the id and 4 for the node. With 2^62
  // pairs the ids alone reach 2^64 bytes. With 2^61 the ids fit, but ids and nodes together come
  // to 8 * 2^61 = 2^64. A count of 5 passes both checks and fails because its 40 bytes are absent.
  const std::vector<Case> cases = {
      {"version 3", {.damage = {.version = 3}}, "unsupported id_indices.bin.zst version"},
      {"directory count past the file",
       {.damage = {.count = 2}},
       "id_indices.bin.zst directory count is truncated"},
      {"block header cut",
       {.blocks = {Block{.type_key = k0, .pairs = {{1, 1}}}},
        .damage = {.count = 2, .trailing = std::string(16, '\0')}},
       "id_indices.bin.zst truncated at block header"},
      {"equal keys",
       {.blocks = {Block{.type_key = k0, .pairs = {{1, 1}}}, Block{.type_key = k0, .pairs = {}}}},
       "id index type keys are not strictly increasing"},
      {"unresolved key",
       {.blocks = {Block{.type_key = name_key("Nope")}}},
       "id index contains an unresolved type key"},
      {"c above 2^62 - 1",
       {.blocks = {Block{.type_key = k0, .count = std::uint64_t{1} << 62, .header_only = true}}},
       "id index integer key size overflow"},
      {"c at 2^61",
       {.blocks = {Block{.type_key = k0, .count = std::uint64_t{1} << 61, .header_only = true}}},
       "id index integer block size overflow"},
      {"block past the file",
       {.blocks = {Block{.type_key = k0, .count = 5, .header_only = true}}},
       "id_indices Integer block truncated"},
      {"ids not increasing",
       {.blocks = {Block{.type_key = k0, .pairs = {{5, 1}, {5, 2}}}}},
       "id index integer keys are not strictly increasing"},
      {"general without blob length",
       {.blocks = {Block{.type_key = k0, .variant = 1, .header_only = true}}},
       "id_indices General block missing blob length"},
      {"general blob of 2^31 + 1",
       {.blocks = {Block{.type_key = k0, .variant = 1, .blob = "x", .blob_length = 2147483649u}}},
       "general id index exceeds decode limit"},
      {"general blob cut",
       {.blocks = {Block{.type_key = k0, .variant = 1, .blob = "x", .blob_length = 2}}},
       "id_indices General blob truncated"},
      {"variant 7",
       {.blocks = {Block{.type_key = k0, .variant = 7, .header_only = true}}},
       "id_indices unknown variant tag 7"},
      {"three trailing bytes",
       {.blocks = {Block{.type_key = k0, .pairs = {{1, 1}}}, Block{.type_key = k1}},
        .damage = {.trailing = "abc"}},
       "id_indices.bin.zst has trailing bytes"},
  };
  // Claiming 2 blocks with none present is caught at the directory count. With one real block and
  // sixteen zero bytes the count passes that early check, but what is left is too short for a
  // second block header.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = fixtures::id_indices_sidecar_bytes(c.file);
    // Blob lengths are judged before the bytes are looked for: 2,147,483,649 is refused as over
    // the limit although only one byte follows, while a length of 2 with one byte present is
    // reported as truncated.
    const auto table = load_id_indices_sidecar(byte_span(bytes), interner);
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(table.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(table.error().message, c.expected);
  }
}

TEST(IdIndicesSidecar, GeneralBlobWithinTheLimitIsAcceptedAtTwoToTheThirtyOne) {
  // b = 2^31 is within the limit; it is then cut short by the file.
  const auto interner = interner_of(kTypes);
  // The length claims 2,147,483,648 bytes and none are supplied. Getting the truncation message
  // and not the limit message proves that the limit is inclusive.
  const auto bytes = fixtures::id_indices_sidecar_bytes(
      {.blocks = {{.type_key = name_key(kTypes[0]), .variant = 1, .blob_length = 2147483648u}}});
  const auto table = load_id_indices_sidecar(byte_span(bytes), interner);
  ASSERT_FALSE(table.has_value());
  EXPECT_EQ(table.error().message, "id_indices General blob truncated");
}

// --- type connectivity ---------------------------------------------------------------------

TEST(TypeConnectivitySidecar, DecodesTriplesSkippingUnresolvedKeys) {
  const auto interner = interner_of({"A", "B", "KNOWS"});
  // Bytes after the last record are tolerated here, whereas the type index and id index decoders
  // refuse them.
  const auto bytes = fixtures::type_connectivity_sidecar_bytes(
      {.records = {{name_key("A"), name_key("KNOWS"), name_key("B"), 5},
                   {name_key("A"), name_key("UNKNOWN"), name_key("B"), 2},
                   {name_key("B"), name_key("KNOWS"), name_key("A"), 0}},
       .damage = {.trailing = "ignored"}});
  const auto triples = decode_type_connectivity_sidecar(byte_span(bytes), interner);
  ASSERT_TRUE(triples.has_value()) << triples.error().message;
  ASSERT_TRUE(triples->has_value());
  // Three records give two triples: an unresolved key drops its record without an error, and the
  // others keep their file order. A count of zero is no reason to drop one.
  ASSERT_EQ((*triples)->size(), 2u);
  EXPECT_EQ((**triples)[0].src, "A");
  EXPECT_EQ((**triples)[0].conn, "KNOWS");
  EXPECT_EQ((**triples)[0].tgt, "B");
  EXPECT_EQ((**triples)[0].count, 5u);
  EXPECT_EQ((**triples)[1].src, "B");
  EXPECT_EQ((**triples)[1].count, 0u);
}

TEST(TypeConnectivitySidecar, RecognitionAndTruncation) {
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<std::size_t> triples;  // none: not recognised
    std::string error;
  };
  const auto empty = fixtures::type_connectivity_sidecar_bytes({});
  // An unsupported version counts as unrecognised here, while the two index files treat it as an
  // error. The truncated case has the right magic and version but claims two records and holds
  // one.
  const std::vector<Case> cases = {
      {"exactly 16 bytes, k = 0", empty, 0, ""},
      {"15 bytes", empty.substr(0, 15), std::nullopt, ""},
      {"other magic", fixtures::type_connectivity_sidecar_bytes({.damage = {.magic = "TRNTCN2"}}),
       std::nullopt, ""},
      {"version 2", fixtures::type_connectivity_sidecar_bytes({.damage = {.version = 2}}),
       std::nullopt, ""},
      {"k past the file",
       fixtures::type_connectivity_sidecar_bytes(
           {.records = {{1, 2, 3, 4}}, .damage = {.count = 2}}),
       std::nullopt, "type_connectivity.bin.zst is truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto triples = decode_type_connectivity_sidecar(byte_span(c.bytes), StringInterner());
    // The error cases end here, since the checks below would read a value that the result does not
    // have.
    if (!c.error.empty()) {
      ASSERT_FALSE(triples.has_value());
      EXPECT_EQ(triples.error().kind, IoErrorKind::InvalidData);
      EXPECT_EQ(triples.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(triples.has_value()) << triples.error().message;
    ASSERT_EQ(triples->has_value(), c.triples.has_value());
    if (c.triples) {
      EXPECT_EQ((*triples)->size(), *c.triples);
    }
  }
}

TEST(TypeConnectivitySidecar, LoadsFromTheDirectory) {
  const auto interner = interner_of({"A", "R"});
  fixtures::FixtureDir dir;
  {
    // A directory without the file is a success with no triples, the same answer as for an
    // unrecognised file.
    const auto absent = load_type_connectivity_sidecar(dir.path(), interner);
    ASSERT_TRUE(absent.has_value());
    EXPECT_FALSE(absent->has_value());
  }
  // On disk the bytes are compressed, while decode_type_connectivity_sidecar takes them already
  // decompressed.
  dir.write(kTypeConnectivitySidecar,
            fixtures::zstd_compress(fixtures::type_connectivity_sidecar_bytes(
                {.records = {{name_key("A"), name_key("R"), name_key("A"), 3}}})));
  const auto loaded = load_type_connectivity_sidecar(dir.path(), interner);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ((*loaded)->size(), 1u);

  dir.write(kTypeConnectivitySidecar, "not zstd");
  const auto broken = load_type_connectivity_sidecar(dir.path(), interner);
  ASSERT_FALSE(broken.has_value());
  // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
  // decompressor's detail open.
  EXPECT_EQ(broken.error().message.rfind("invalid zstd section: ", 0), 0u);
}

TEST(TypeConnectivitySidecar, AllZeroCountsAreStaleOnlyForAGraphWithEdges) {
  const std::vector<ConnectivityTriple> zeros = {{"A", "R", "A", 0}};
  const std::vector<ConnectivityTriple> counted = {{"A", "R", "A", 0}, {"A", "R", "B", 1}};
  // Zero counts are right for a graph without edges, so they are no sign of staleness.
  DirGraph without_edges = new_graph();
  EXPECT_FALSE(connectivity_sidecar_is_stale(zeros, without_edges));
  DirGraph with_edges =
      new_graph_for_load(io_test::memory_backend({{.type = "A"}, {.type = "A"}}, {{0, 1, "R"}}));
  EXPECT_TRUE(connectivity_sidecar_is_stale(zeros, with_edges));
  // One count above zero is enough to be accepted. The A, R, B entry matches no edge of this
  // graph, so the counts are not compared with the real edges.
  EXPECT_FALSE(connectivity_sidecar_is_stale(counted, with_edges));
}

TEST(IdIndicesPayloadError, NamesTheVersionOneFile) {
  const IoError error = id_indices_payload_error();
  EXPECT_EQ(error.kind, IoErrorKind::InvalidData);
  EXPECT_NE(error.message.find("id_indices.bin v1"), std::string::npos) << error.message;
}

}  // namespace
}  // namespace fast_load_sidecars_tests
}  // namespace tarnel::engine
