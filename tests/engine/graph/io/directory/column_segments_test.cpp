/*
 * Exercises load_column_segments by writing a data file and a metadata file into a fixture
 * directory, loading them into a fresh DirGraph, and checking either the resulting column stores
 * or the error text. SegmentBuilder supplies both halves: file() gives the data bytes and metas()
 * describes the regions inside them, so a test can move, drop or damage one half while the other
 * stays valid. Two tests work without files and hand a ColumnTypeMeta straight to
 * mapped_store_from_meta. people() and expect_people_loaded() form a pair, and a change to the
 * sample rows has to be made in both.
 */
#include "engine/graph/io/directory/column_segments.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/fixture_dir.h"
#include "tests/fixtures/scoped_env.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/segment_columns_writer.h"
#include "tools/graph_writer/zstd_frames.h"

namespace tarnel::engine {
namespace column_segments_tests {
namespace {

using fixtures::SegmentBuilder;

using fixtures::ScopedEnv;

// Puts the kind in front of the content so that one string comparison checks both: the integer 41
// gives "int:41", while the text 41 would give "str:41". A unique id shows only its kind, so two
// different ids look the same here.
std::string shown(const std::optional<Value>& v) {
  if (!v) return "none";
  switch (v->kind()) {
    case ValueKind::Int64:
      return "int:" + std::to_string(v->as_int64());
    case ValueKind::String:
      return "str:" + std::string(v->as_string());
    case ValueKind::UniqueId:
      return "uid";
    default:
      return "other";
  }
}

// A lookup without a value reads "none", exactly like an empty optional, so expectations can treat
// ids, titles and properties alike.
std::string shown(const ValueLookup& lookup) {
  const Value* v = lookup.get();
  return v ? shown(std::optional<Value>(*v)) : "none";
}

// Returns a pointer that the graph's backend still owns, so it must not outlive the graph. It is
// null when no store is registered under the type name, which callers check before using it.
const ColumnStore* store_of(const DirGraph& graph, std::string_view type) {
  const auto* handle = backend_column_store_get(graph.backend, InternedKey::of(type).value());
  return handle ? handle->get() : nullptr;
}

// Two types with different id forms, strings and integers, share one data file. The gaps sit in
// different rows on purpose: Person row 1 lacks an age, row 2 lacks an id and a city, and City row
// 1 lacks a title.
SegmentBuilder people() {
  SegmentBuilder b;
  // Each list below has one entry per row, matching the count given to type().
  b.type("Person", 3)
      .string_ids({"p1", "p2", std::nullopt})
      .titles({"Ann", "Bob", "Cy"})
      .int_property("age", {41, std::nullopt, 7})
      .string_property("city", {"Oslo", "Zürich", std::nullopt});
  b.type("City", 2).int_ids({100, 200}).titles({"Oslo", std::nullopt});
  return b;
}

// Has to return void because the ASSERT macros return from the enclosing function. A failed ASSERT
// here ends only this helper, and the calling test carries on.
void expect_people_loaded(const DirGraph& graph) {
  const ColumnStore* person = store_of(graph, "Person");
  ASSERT_NE(person, nullptr);
  // The lines below dereference mapped_base, so its absence has to stop the helper here.
  ASSERT_TRUE(person->mapped_base);
  EXPECT_EQ(person->row_count, 3u);
  EXPECT_EQ(shown(mapped_store_get_id(*person->mapped_base, 1)), "str:p2");
  EXPECT_EQ(shown(mapped_store_get_id(*person->mapped_base, 2)), "none");
  EXPECT_EQ(shown(mapped_store_get_title(*person->mapped_base, 0)), "str:Ann");
  EXPECT_EQ(shown(column_store_get(*person, 0, InternedKey::of("age"))), "int:41");
  EXPECT_EQ(shown(column_store_get(*person, 1, InternedKey::of("age"))), "none");
  EXPECT_EQ(shown(column_store_get(*person, 1, InternedKey::of("city"))), "str:Zürich");
  const ColumnStore* city = store_of(graph, "City");
  ASSERT_NE(city, nullptr);
  EXPECT_EQ(shown(mapped_store_get_id(*city->mapped_base, 1)), "int:200");
  // Compares the mapping handles themselves: stores of different types must point at the one
  // mapping of columns.bin instead of each opening its own.
  EXPECT_EQ(person->mapped_base->file, city->mapped_base->file) << "one shared mapping";
}

TEST(ColumnKindOf, ComparesNamesExactly) {
  // Code 5 is both the string kind and the fallback for unmatched names. A capital letter or a
  // trailing space is enough to miss, so "Int64" and "int64 " give 5, not 0.
  const std::vector<std::pair<std::string, std::uint8_t>> cases = {
      {"int64", 0},  {"float64", 1}, {"uniqueid", 2}, {"bool", 3},  {"date", 4},
      {"string", 5}, {"Int64", 5},   {"", 5},         {"int64 ", 5}};
  for (const auto& [name, kind] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(column_kind_of(name), kind);
  }
}

// The metadata has no field for the id kind here, so it is derived from bytes per row: 24 / 3 = 8
// gives code 0 (int64), and 12 / 3 = 4 gives code 2 (uniqueid). With no rows a length of 0 fits
// both widths, and the result is 2.
TEST(ColumnSegments, IdKindFollowsTheIdRegionLength) {
  struct Case {
    std::string name;
    std::uint32_t rows;
    std::uint64_t id_len;
    std::uint8_t expected;
  };
  const std::vector<Case> cases = {
      {"24 bytes for 3 rows", 3, 24, 0}, {"12 bytes for 3 rows", 3, 12, 2}, {"no rows", 0, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    records::ColumnTypeMeta meta;
    meta.type_name = "T";
    meta.row_count = c.rows;
    meta.id_data = {0, c.id_len};
    // The mapping is default-constructed, yet the metadata describes id bytes in it. Building the
    // store therefore has to rely on the lengths alone and not read the region.
    const auto store = mapped_store_from_meta(meta, std::make_shared<const MmapBytes>());
    ASSERT_TRUE(store.typed_ids.has_value());
    EXPECT_EQ(store.typed_ids->type_code, c.expected);
    EXPECT_FALSE(store.string_ids.has_value());
  }
}

TEST(ColumnSegments, ColumnMapRoutesByKindAndKeepsLaterEntries) {
  records::ColumnTypeMeta meta;
  meta.type_name = "T";
  // Key 1 occurs twice and the later string entry replaces the int64 one, so four entries leave
  // three. "Int64" is not an exact kind name and goes to the string columns. The last index is
  // 2^40, whose low 32 bits are all zero: plain truncation would turn it into index 0, which could
  // name a real column, so it is held at the u32 maximum instead.
  meta.col_map = {{"int64", 1, 0}, {"Int64", 2, 0}, {"string", 1, 3}, {"float64", 5, 1ull << 40}};
  const auto store = mapped_store_from_meta(meta, std::make_shared<const MmapBytes>());
  ASSERT_EQ(store.column_map.size(), 3u);
  EXPECT_EQ(store.column_map.at(1).kind, ColRef::Kind::Str);
  EXPECT_EQ(store.column_map.at(1).index, 3u);
  EXPECT_EQ(store.column_map.at(2).kind, ColRef::Kind::Str);
  EXPECT_EQ(store.column_map.at(5).index, 0xFFFFFFFFu) << "an index past u32 stays out of range";
}

// Data and metadata are located independently of each other: either may sit at the top or in
// seg_000, and the place of one does not decide the place or format of the other.
TEST(ColumnSegments, LoadsEachFileFromItsOwnPlace) {
  const auto b = people();
  struct Case {
    std::string name;
    std::string data_path;
    std::string meta_path;
    std::string meta;
  };
  const std::vector<Case> cases = {
      {"top data, seg_000 JSON", "columns.bin", "seg_000/columns_meta.json",
       fixtures::columns_meta_json(b.metas())},
      {"seg_000 data, top binary", "seg_000/columns.bin", "columns_meta.bin.zst",
       fixtures::columns_meta_bin_zst(b.metas())},
      {"both in seg_000", "seg_000/columns.bin", "seg_000/columns_meta.bin.zst",
       fixtures::columns_meta_bin_zst(b.metas())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::FixtureDir dir;
    dir.write(c.data_path, b.file());
    dir.write(c.meta_path, c.meta);
    DirGraph graph = new_graph();
    const auto loaded = load_column_segments(dir.path(), graph);
    // The streamed error() is evaluated only when the assertion fails, so it is not called on a
    // successful result.
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
    expect_people_loaded(graph);
  }
}

TEST(ColumnSegments, BinaryMetadataWinsOverJson) {
  const auto b = people();
  fixtures::FixtureDir dir;
  dir.write("columns.bin", b.file());
  dir.write("columns_meta.bin.zst", fixtures::columns_meta_bin_zst(b.metas()));
  // Malformed on purpose: parsing it would make the load fail, so success shows that the JSON is
  // left alone when the binary form is present.
  dir.write("columns_meta.json", "{ not json");
  DirGraph graph = new_graph();
  const auto loaded = load_column_segments(dir.path(), graph);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  expect_people_loaded(graph);
}

// Half a segment counts as no segment. The load still succeeds, and the graph ends up without
// column stores.
TEST(ColumnSegments, MissingHalvesSkipTheSegment) {
  const auto b = people();
  for (const bool with_data : {true, false}) {
    SCOPED_TRACE(with_data ? "data without metadata" : "metadata without data");
    fixtures::FixtureDir dir;
    if (with_data)
      dir.write("columns.bin", b.file());
    else
      dir.write("columns_meta.json", fixtures::columns_meta_json(b.metas()));
    DirGraph graph = new_graph();
    ASSERT_TRUE(load_column_segments(dir.path(), graph).has_value());
    EXPECT_TRUE(backend_column_stores_iter(graph.backend).empty());
  }
}

TEST(ColumnSegments, ReadOnlyFilesOpenAndAreMappedReadOnly) {
  const auto b = people();
  fixtures::FixtureDir dir;
  const auto data = dir.write("seg_000/columns.bin", b.file());
  const auto meta = dir.write("seg_000/columns_meta.json", fixtures::columns_meta_json(b.metas()));
  ::chmod(data.c_str(), 0444);
  ::chmod(meta.c_str(), 0444);
  ::chmod(data.parent_path().c_str(), 0555);
  DirGraph graph = new_graph();
  const auto loaded = load_column_segments(dir.path(), graph);
  ::chmod(data.parent_path().c_str(), 0755);
  // The directory is writable again by this point. A failing ASSERT returns at once, so restoring
  // the mode any later could leave a directory whose files an ordinary user cannot delete.
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  expect_people_loaded(graph);
  // The process's own view of the mapping: readable, private, never writable or shared.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int found = 0;
  // The graph is still in scope, which keeps the mapping alive while the process's map list is
  // read.
  while (std::getline(maps, line)) {
    if (line.find(data.string()) == std::string::npos) continue;
    ++found;
    // The first two fields of a maps line are the address range and the permissions; the last
    // permission letter is p for private or s for shared.
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    EXPECT_EQ(perms, "r--p") << line;
  }
  // Without this, a file that was never mapped would pass, because the loop would have checked
  // nothing. The kernel may list one file on several lines, hence no exact count.
  EXPECT_GE(found, 1);
}

TEST(ColumnSegments, DataFileErrorsCarryTheirAction) {
  const auto b = people();
  {
    // Binding a Unix socket creates a file system entry that exists but that open() refuses with
    // ENXIO, error 6. This reaches the open failure without relying on permissions, which root
    // would bypass.
    SCOPED_TRACE("opening a socket fails");
    fixtures::FixtureDir dir;
    dir.write("columns_meta.json", fixtures::columns_meta_json(b.metas()));
    const auto path = dir.path() / "columns.bin";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a short fixed array. A longer path would be cut by the copy below, and the
    // socket would appear under a different name from the one the load tries.
    ASSERT_LT(path.string().size(), sizeof addr.sun_path);
    // addr is zero-initialised and the copy stops one byte early, so the path stays terminated.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    DirGraph graph = new_graph();
    const auto loaded = load_column_segments(dir.path(), graph);
    ::close(fd);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().message,
              "opening '" + path.string() + "': No such device or address (os error 6)");
  }
  {
    SCOPED_TRACE("mapping a directory fails");
    fixtures::FixtureDir dir;
    dir.write("columns_meta.json", fixtures::columns_meta_json(b.metas()));
    // A directory can be opened for reading but not mapped, so the failure comes from the second
    // step and carries that step's wording.
    std::filesystem::create_directory(dir.path() / "columns.bin");
    DirGraph graph = new_graph();
    const auto loaded = load_column_segments(dir.path(), graph);
    ASSERT_FALSE(loaded.has_value());
    const auto& m = loaded.error().message;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(m.rfind("memory-mapping ", 0), 0u) << m;
    // The byte count is the directory's own size and varies by file system, so the text on either
    // side of it is checked separately.
    EXPECT_NE(m.find(" bytes of '" + (dir.path() / "columns.bin").string() + "': "),
              std::string::npos)
        << m;
  }
}

TEST(ColumnSegments, MetadataErrors) {
  const auto b = people();
  struct Case {
    std::string name;
    std::string file;
    std::string contents;
    std::string expected_prefix;
  };
  // The binary cases fail at different layers: "plain" does not decompress, the unframed payload
  // decompresses but lacks the sidecar frame, and the extra "xy" follows a payload that is
  // otherwise complete.
  const std::vector<Case> cases = {
      {"JSON that is not JSON", "columns_meta.json", "[{]", "disk graph column metadata '"},
      {"binary with trailing bytes", "columns_meta.bin.zst",
       fixtures::disk_sidecar(fixtures::columns_meta_payload(b.metas()) + "xy"),
       "disk sidecar payload is undecodable: "},
      {"binary without a frame", "columns_meta.bin.zst",
       fixtures::zstd_compress(fixtures::columns_meta_payload(b.metas())),
       "Unsupported pre-0.14 bincode persistence: unframed disk sidecar."},
      {"binary not zstd", "columns_meta.bin.zst", "plain", "invalid zstd section: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::FixtureDir dir;
    dir.write("columns.bin", b.file());
    dir.write(c.file, c.contents);
    DirGraph graph = new_graph();
    const auto loaded = load_column_segments(dir.path(), graph);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(loaded.error().message.rfind(c.expected_prefix, 0), 0u) << loaded.error().message;
  }
  // Repeats the bad JSON outside the table because the expected text contains the file's path,
  // known only once the directory exists.
  fixtures::FixtureDir dir;
  dir.write("columns.bin", b.file());
  const auto json = dir.write("columns_meta.json", "[{]");
  DirGraph graph = new_graph();
  const auto loaded = load_column_segments(dir.path(), graph);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_NE(loaded.error().message.find("'" + json.string() + "' is not valid JSON: "),
            std::string::npos)
      << loaded.error().message;
}

// A segment whose one string column is damaged as `damage` says.
struct DamagedSegment {
  std::string file;
  std::vector<fixtures::SegmentTypeMeta> metas;
};
// Offsets are row ends: a row runs from the previous end, or 0 for the first, to its own. Each
// variant stores two offsets for two rows. An unrecognised damage name falls into the last branch.
DamagedSegment damaged_string_column(std::string_view damage) {
  SegmentBuilder b;
  b.type("T", 2);
  auto& m = b.metas().back();
  std::string offsets;
  std::string data;
  if (damage == "invalid utf-8") {
    // Row 0 is "ok" and row 1 is the single byte 0xFF, which cannot occur in UTF-8. It sits at
    // index 2 of the data, the index the error reports.
    data = "ok\xff";
    fixtures::put_le64(offsets, 2);
    fixtures::put_le64(offsets, 3);
  } else if (damage == "split code point") {
    // These bytes are an e with an acute accent, two bytes long, and then x. The data as a whole
    // is valid UTF-8; only the first row's end at 1 falls inside the character.
    data = "\xc3\xa9x";
    fixtures::put_le64(offsets, 1);
    fixtures::put_le64(offsets, 3);
  } else {  // offsets go back
    // Row 0 ends at 3 and row 1 at 1, so row 1 would have a negative length.
    data = "abc";
    fixtures::put_le64(offsets, 3);
    fixtures::put_le64(offsets, 1);
  }
  fixtures::SegStrCol col;
  col.offsets = b.append(offsets);
  col.data = b.append(data);
  col.nulls = b.append(std::string(2, '\0'));
  // The last number is the position in str_cols, so it refers to the column pushed next, the one
  // errors call T.str_col[0].
  m.col_map.push_back({"string", 42, 0});
  m.str_cols.push_back(col);
  return {b.file(), b.metas()};
}

TEST(ColumnSegments, StringColumnValidationAndItsSkipSwitch) {
  const std::string corrupt = "columns.bin string column 'T.str_col[0]' is corrupt: ";
  struct Case {
    std::string damage;
    bool skip_utf8;
    std::string expected;  // empty: loads
  };
  // The switch drops the two UTF-8 checks but not the offset check, since the offsets decide which
  // bytes a string covers.
  const std::vector<Case> cases = {
      {"invalid utf-8", false,
       corrupt + "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 2"},
      {"invalid utf-8", true, ""},
      {"split code point", false, corrupt + "offset at row 0 splits a UTF-8 code point"},
      {"split code point", true, ""},
      {"offsets go back", false, corrupt + "non-monotonic or out-of-range offset at row 1"},
      {"offsets go back", true, corrupt + "non-monotonic or out-of-range offset at row 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage + (c.skip_utf8 ? " with the skip switch" : ""));
    const auto segment = damaged_string_column(c.damage);
    fixtures::FixtureDir dir;
    dir.write("columns.bin", segment.file);
    dir.write("columns_meta.json", fixtures::columns_meta_json(segment.metas));
    // Lives for one iteration, including the continue path, so the next case runs with validation
    // on again.
    std::optional<ScopedEnv> skip;
    if (c.skip_utf8) skip.emplace("TARNEL_SKIP_UTF8_VALIDATION", "");
    DirGraph graph = new_graph();
    const auto loaded = load_column_segments(dir.path(), graph);
    if (c.expected.empty()) {
      EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
      EXPECT_NE(store_of(graph, "T"), nullptr);
      continue;
    }
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().message.substr(0, c.expected.size()), c.expected);
  }
}

TEST(ColumnSegments, TimingLineWithTheSwitch) {
  const auto b = people();
  fixtures::FixtureDir dir;
  dir.write("columns.bin", b.file());
  dir.write("columns_meta.json", fixtures::columns_meta_json(b.metas()));
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "on (empty value)" : "off");
    std::optional<ScopedEnv> timing;
    if (on) timing.emplace("TARNEL_LOAD_TIMING", "");
    DirGraph graph = new_graph();
    ::testing::internal::CaptureStderr();
    const auto loaded = load_column_segments(dir.path(), graph);
    // Capturing ends before the first assertion, so a failed load cannot leave stderr redirected.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded.has_value());
    if (!on) {
      EXPECT_EQ(err, "");
      continue;
    }
    const std::string prefix = "[TIMING] stage=column_stores_load dur_ms=";
    ASSERT_EQ(err.rfind(prefix, 0), 0u) << err;
    const std::string number = err.substr(prefix.size());
    // Guards the index arithmetic below. The shortest accepted form is like "0.1" plus a newline,
    // four characters with the point third from the end.
    ASSERT_GE(number.size(), 4u);
    EXPECT_EQ(number.back(), '\n');
    EXPECT_EQ(number[number.size() - 3], '.') << "one digit after the point: " << number;
  }
}

}  // namespace
}  // namespace column_segments_tests
}  // namespace tarnel::engine
