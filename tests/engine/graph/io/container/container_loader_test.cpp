/*
 * Builds container files in memory from a described graph, loads them through open_graph_bytes or
 * open_graph_path, and checks the resulting graph or the error. Most tests start from
 * sample_graph, change one part of the description or pass a ContainerDamage to the writer, and
 * then call load. Refusals are mostly matched by the start of their message, which also shows
 * which check fired first. Slot numbers in the assertions follow from the layout sample_graph
 * produces, so a change there moves them all.
 */
#include "engine/graph/io/container/container_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "tests/fixtures/allocation_probe.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/zstd_frames.h"

namespace tarnel::engine {
namespace container_loader_tests {
namespace {

using fixtures::byte_span;
using fixtures::ContainerDamage;
using fixtures::ContainerDescription;
using fixtures::PackedRecord;

// `persons` Person nodes (slots 0..persons-1, ids 1.., titles "p{i}", an int64 column "age"), a
// vacant slot, then a City node with its own property; KNOWS edges along the persons, a vacant
// edge slot, and a LIVES_IN edge from the first person to the city.
ContainerDescription sample_graph(std::uint32_t persons = 2) {
  ContainerDescription g;
  std::vector<std::optional<std::int64_t>> ids, ages;
  std::vector<std::optional<std::string>> titles;
  for (std::uint32_t i = 0; i < persons; ++i) {
    // The title "p" and the property "ignored" differ on purpose from what the column section
    // holds, so a test can tell which of the two sources a value came from. The id is the same in
    // both.
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(i + 1), Value::string("p"), "Person", {{"ignored", Value::int64(7)}}});
    ids.push_back(i + 1);
    ages.push_back(30 + i);
    titles.push_back("p" + std::to_string(i));
  }
  g.nodes.emplace_back();
  // The vacant slot takes index `persons`, so the city comes one later: with two persons the
  // people are 0 and 1, the gap is 2 and the city is 3.
  const std::uint32_t city = persons + 1;
  g.nodes.push_back(fixtures::ContainerNode{Value::string("c1"),
                                            Value::string("Paris"),
                                            "City",
                                            {{"population", Value::int64(2'100'000)}}});
  // Written as i + 1 < persons because persons - 1 would wrap around for zero persons. Two persons
  // give one KNOWS edge in slot 0, the vacant slot 1 and LIVES_IN in slot 2.
  for (std::uint32_t i = 0; i + 1 < persons; ++i) {
    g.edges.push_back(fixtures::ContainerEdge{i, i + 1, "KNOWS", {{"since", Value::int64(2020)}}});
  }
  g.edges.emplace_back();
  g.edges.push_back(fixtures::ContainerEdge{0, city, "LIVES_IN", {}});
  // Person alone gets a section, so City shows how a type without one behaves. The id and title
  // records must stay first, since a later test erases the first two. "nickname" is declared with
  // a type but has no packed record.
  g.column_sections.push_back(
      {"Person",
       {PackedRecord{"__id__", "int64", fixtures::packed_int64(ids)},
        PackedRecord{"__title__", "string", fixtures::packed_string(titles)},
        PackedRecord{"age", "int64", fixtures::packed_int64(ages)}},
       {{"age", "int64"}, {"nickname", "string"}},
       {}});
  // Each entry is a bare JSON member without braces; the tests append further members the same
  // way.
  g.extra_metadata.push_back(
      R"("node_type_metadata":{"Person":{"age":"int64","nickname":"string"}})");
  return g;
}

// Sets the memory ceiling and leaves the other options at their defaults; a ceiling of 0 is used
// to make the estimate fail.
LoadOptions ceiling(std::uint64_t bytes) {
  LoadOptions options;
  options.max_load_bytes = bytes;
  return options;
}

LoadOptions mode(StorageMode requested) {
  LoadOptions options;
  options.storage_mode = requested;
  return options;
}

// Goes through the public entry point, so the header check runs before the container is decoded,
// as it does for a caller.
Result<std::shared_ptr<DirGraph>, IoError> load(const std::string& file, LoadOptions options = {}) {
  return open_graph_bytes(byte_span(file), options);
}

// Values compared through their display texts; "none" for no value.
std::string show(const std::optional<Value>& v) {
  // Comparing texts gives readable failures, but it sees only the differences that format_value
  // prints.
  return v ? format_value(*v, "%Y-%m-%d") : "none";
}
std::string show(const Value& v) { return format_value(v, "%Y-%m-%d"); }

// The key is computed from the name alone, so a name the graph does not know can be asked for too
// and simply yields no value.
std::optional<Value> property(const DirGraph& g, std::uint32_t node, std::string_view name) {
  return backend_node_property_value(g.backend, node, InternedKey::of(name));
}

TEST(LoadPortableGraph, LoadsNodesEdgesAndColumns) {
  auto loaded = load(fixtures::write_container(sample_graph()));
  ASSERT_TRUE(loaded) << loaded.error().message;
  const DirGraph& g = **loaded;
  // Slot 2 is vacant and must be skipped without renumbering the city.
  EXPECT_EQ(collect_node_indices(backend_node_iter(g.backend)),
            (std::vector<std::uint32_t>{0, 1, 3}));
  // Column-stored nodes read id, title and properties from their rows.
  EXPECT_EQ(show(backend_node_id_value(g.backend, 1)), show(Value::int64(2)));
  EXPECT_EQ(show(backend_node_title_value(g.backend, 1)), show(Value::string("p1")));
  EXPECT_EQ(show(property(g, 1, "age")), show(Value::int64(31)));
  // The topology gives each person this property, but the columns replace a column-stored node's
  // own properties, so it must not show through.
  EXPECT_EQ(show(property(g, 0, "ignored")), "none");
  const NodeRecord* person = backend_node_slot(g.backend, 1);
  ASSERT_NE(person, nullptr);
  // The record itself holds just the row, 1 for the second person, while its own id and title
  // fields are Null. Code that needs either value has to ask the backend accessors used above, not
  // the record.
  EXPECT_EQ(person->row(), 1u);
  EXPECT_EQ(show(person->id()), show(Value::null()));
  EXPECT_EQ(show(person->title()), show(Value::null()));
  // A type without a column section keeps its own record.
  EXPECT_EQ(show(backend_node_id_value(g.backend, 3)), show(Value::string("c1")));
  EXPECT_EQ(show(property(g, 3, "population")), show(Value::int64(2'100'000)));
  // Edges keep their slots; the vacant one stays vacant.
  const EdgeRecord* knows = backend_edge_record(g.backend, 0);
  ASSERT_NE(knows, nullptr);
  EXPECT_EQ(knows->connection_type, InternedKey::of("KNOWS"));
  ASSERT_EQ(knows->properties.size(), 1u);
  EXPECT_EQ(show(knows->properties[0].second), show(Value::int64(2020)));
  EXPECT_EQ(backend_edge_record(g.backend, 1), nullptr);
  // The order is part of the check: the target of edge slot 2 (the city, 3) comes before that of
  // edge slot 0 (person 1).
  EXPECT_EQ(storage_neighbors(g.backend, 0, Direction::Outgoing),
            (std::vector<std::uint32_t>{3, 1}));
  // Names of the topology and the columns are in the graph's interner.
  // The names of properties the columns replace are interned all the same.
  for (const char* name : {"Person", "City", "KNOWS", "LIVES_IN", "age", "nickname", "ignored"}) {
    EXPECT_EQ(*g.interner.resolve(InternedKey::of(name)), name);
  }
  // The metadata's column names follow the directory's in the type's schema.
  const auto& schema = *g.type_schemas->at("Person");
  // The id and title records do not become schema keys, so age is the first one.
  EXPECT_EQ(schema.keys(),
            (std::vector<InternedKey>{InternedKey::of("age"), InternedKey::of("nickname")}));
  // The load registers one spill directory with the graph, even with default options.
  ASSERT_EQ(g.spill_dirs->paths.size(), 1u);
  EXPECT_TRUE(g.spill_dirs->paths[0].filename().string().starts_with("tarnel_portable_"));
}

TEST(LoadPortableGraph, AColumnStoredNodeTakesItsIdAndTitleOnlyFromTheColumns) {
  // The Person section has no id and no title column: the ids and titles the topology gives the
  // people are not theirs once their type is column-stored.
  ContainerDescription g = sample_graph();
  // Drops the id and title records and leaves age, relying on the record order set in
  // sample_graph.
  g.column_sections[0].records.erase(g.column_sections[0].records.begin(),
                                     g.column_sections[0].records.begin() + 2);
  auto loaded = load(fixtures::write_container(g));
  ASSERT_TRUE(loaded) << loaded.error().message;
  const DirGraph& graph = **loaded;
  struct Case {
    const char* name;
    std::uint32_t node;
    std::string id;
    std::string title;
    std::string age;
  };
  // Ages still come from the remaining column, 30 and 31, which shows that the section was used.
  // The city has no section, so its id and title survive.
  const Case cases[] = {
      {"first person", 0, show(Value::null()), show(Value::null()), show(Value::int64(30))},
      {"second person", 1, show(Value::null()), show(Value::null()), show(Value::int64(31))},
      {"the city keeps its own", 3, show(Value::string("c1")), show(Value::string("Paris")),
       "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(show(backend_node_id_value(graph.backend, c.node)), c.id);
    EXPECT_EQ(show(backend_node_title_value(graph.backend, c.node)), c.title);
    EXPECT_EQ(show(property(graph, c.node, "age")), c.age);
  }
}

TEST(LoadPortableGraph, RefusesDamagedContainers) {
  struct Case {
    const char* name;
    ContainerDescription graph;
    ContainerDamage damage;
    std::string expected;
  };
  std::vector<Case> cases;
  // The graph is taken by value, so a case keeps its own copy and later edits to a caller's
  // description cannot change cases already added. Without an explicit graph, each call builds a
  // fresh sample.
  const auto add = [&](const char* name, ContainerDamage damage, std::string expected,
                       ContainerDescription g = sample_graph()) {
    cases.push_back({name, std::move(g), std::move(damage), std::move(expected)});
  };
  // Cutting at 12 bytes ends inside the fixed header; the cut at 20 further down gets past it and
  // ends within the metadata. The two messages tell these apart.
  add("12 bytes", {.cut_at = 12}, "v6 file is truncated — header incomplete");
  add("codec tag 1", {.codec_tag = 1},
      "v6 header has an invalid codec tag: unknown binary codec version 1");
  // The limit is 64 MiB: 64 * 1024 * 1024 = 67108864, and this length is one more.
  add("metadata too long", {.metadata_length = 67'108'865},
      "v6 metadata is 67108865 bytes; limit is 67108864");
  // Carries two faults at once to fix the order of the checks: the metadata length is refused
  // before the core data version is looked at.
  add("metadata limit before core version", {.core_data_version = 4, .metadata_length = 67'108'865},
      "v6 metadata is 67108865 bytes; limit is 67108864");
  add("core version 4", {.core_data_version = 4},
      "File uses core data version 4 but this library only supports up to version 3. Please "
      "upgrade tarnel.");
  add("metadata cut", {.cut_at = 20}, "v6 file is truncated — metadata incomplete");
  // A length equal to the limit passes the limit check, so the refusal is now about the bytes that
  // are not there.
  add("metadata at the limit", {.metadata_length = 67'108'864},
      "v6 file is truncated — metadata incomplete");
  add("topology digest", {.bad_digest_section = std::string("topology")},
      "the 'topology' section of this .trn file is corrupt — it does not match the CRC32 digest");
  add("wrapping topology", {.wrapping_size_section = std::string("topology")},
      "topology section offset overflow");
  // The payload decodes in full and one byte is left over, which must be refused rather than
  // skipped.
  add("trailing topology byte", {.topology_trailing = std::string(1, '\0')},
      "binary deserialization failed: payload has 1 trailing bytes");
  add("direction 0", {.direction = 0}, "binary deserialization failed: ");
  add("bad topology zstd", {.bad_zstd_section = std::string("topology")}, "invalid zstd section: ");
  // Nine persons and one city make ten live nodes, so the declared 10 would match a count over the
  // whole graph. The refusal shows that rows are compared with the nodes of the section's own
  // type.
  add("row count", {.first_row_count = 10},
      "column section 0 for 'Person' declares 10 rows; topology has 9", sample_graph(9));
  add("bad column zstd", {.bad_zstd_section = std::string("columns:Person")},
      "invalid zstd section: ");
  add("column digest", {.bad_digest_section = std::string("columns:Person")},
      "the 'columns:Person' section of this .trn file is corrupt");
  {
    auto g = sample_graph();
    g.timeseries = fixtures::timeseries_payload({{0, "t", {{1, 2.0}}}});
    add("bad timeseries zstd", {.bad_zstd_section = std::string("timeseries")},
        "invalid zstd section: ", g);
    // Two slots of dimension 2 need 4 numbers, and only 3 are given. The timeseries set above
    // stays in the description and is well-formed here, so it does not cause this refusal.
    g.embeddings = fixtures::embeddings_payload({{"Person", "vec", 2, {1, 0, 0}, {0, 1}}});
    add("embedding cardinality", {}, "embedding data cardinality does not match its slot count", g);
    g.embeddings = fixtures::embeddings_payload({{"Person", "vec", 1, {1}, {0}}});
    // The embeddings are now consistent, one number for one slot, so it is the core data version
    // that gets them refused.
    g.core_data_version = 2;
    add("old embeddings", {}, "This .trn was saved with an older embedding format", g);
    // Returns to version 3, where these embeddings are accepted, so that the extra byte after the
    // timeseries payload is the one fault left.
    g.timeseries += std::string("x");
    g.core_data_version = 3;
    add("timeseries trailing", {}, "binary deserialization failed: payload has 1 trailing bytes",
        g);
  }
  {
    auto g = sample_graph();
    // The file is otherwise intact; the recorded mode alone is enough to refuse it.
    g.extra_metadata.push_back(R"("storage_mode":"disk")");
    add("disk in metadata", {},
        "portable .trn metadata records storage mode 'disk', but a disk-mode graph is a "
        "directory, never a portable file.",
        g);
  }
  {
    auto g = sample_graph();
    // A number where a mode name belongs makes the metadata fail to parse, instead of falling back
    // to a default mode.
    g.extra_metadata.push_back(R"("storage_mode":7)");
    add("metadata json", {}, "failed to parse v6 metadata: invalid type: integer `7`", g);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = load(fixtures::write_container(c.graph, c.damage));
    ASSERT_FALSE(result);
    // Several entries give just the start of a message, for example where the rest would be the
    // detail of a decoding or zstd error.
    EXPECT_TRUE(result.error().message.starts_with(c.expected)) << result.error().message;
  }
}

TEST(LoadPortableGraph, LeavesOutFaultyIndexSections) {
  auto g = sample_graph();
  // In each pass one of the two sections is not valid zstd, while the other unpacks to this short
  // text. The load must succeed with both present, because a graph is usable without its search
  // indexes.
  g.text_index = "TRNTIDX1 anything";
  g.vector_index = "TRNVIDX1 anything";
  for (const char* section : {"text_index", "vector_index"}) {
    SCOPED_TRACE(section);
    auto loaded = load(fixtures::write_container(g, {.bad_zstd_section = std::string(section)}));
    ASSERT_TRUE(loaded) << loaded.error().message;
  }
  // Their bytes must still be where the metadata says.
  auto cut = load(fixtures::write_container(g, {.bad_digest_section = std::string("text_index")}));
  // Leaving a section out is limited to its content: a digest mismatch means the file's bytes are
  // not what was written, and that refuses the whole load even for an index section.
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().message.starts_with("the 'text_index' section")) << cut.error().message;
}

TEST(LoadPortableGraph, InstallsSecondaryLabelsAndIgnoresForeignOnes) {
  auto g = sample_graph();
  // The payload lists slots 1, 0 and 2. Slot 2 is vacant and is dropped, and the rest come out
  // sorted as 0, 1.
  g.secondary_labels = fixtures::secondary_labels_payload({{"Admin", {1, 0, 2}}});
  auto loaded = load(fixtures::write_container(g));
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_TRUE((*loaded)->has_secondary_labels);
  EXPECT_EQ((*loaded)->secondary_labels.at(InternedKey::of("Admin")),
            (std::vector<std::uint32_t>{0, 1}));

  // With 2 as the second argument the payload is passed over rather than refused: the load
  // succeeds and the graph has no secondary labels.
  g.secondary_labels = fixtures::secondary_labels_payload({{"Admin", {1}}}, 2);
  loaded = load(fixtures::write_container(g));
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_FALSE((*loaded)->has_secondary_labels);
}

TEST(LoadPortableGraph, RefusesOverCeilingBeforeDecompressing) {
  // A topology that is not zstd data at all: the memory refusal must come first.
  auto loaded =
      load(fixtures::write_container(sample_graph(), {.bad_zstd_section = std::string("topology")}),
           ceiling(0));
  ASSERT_FALSE(loaded);
  // Had decompression run first, the error would be about an invalid zstd section. Estimating
  // first means that a file too large for the ceiling costs no decompression work.
  EXPECT_EQ(loaded.error().kind, IoErrorKind::OutOfMemory);
  EXPECT_TRUE(loaded.error().message.starts_with("loading this .trn is estimated to peak at"));
}

TEST(LoadPortableGraph, RefusesARequestForDiskMode) {
  auto loaded = load(fixtures::write_container(sample_graph()), mode(StorageMode::Disk));
  ASSERT_FALSE(loaded);
  // The kind is InvalidInput, not InvalidData: the file is intact, and it is the request that
  // cannot be met.
  EXPECT_EQ(loaded.error().kind, IoErrorKind::InvalidInput);
}

TEST(LoadPortableGraph, RefusesATopologyBombByItsExactLength) {
  // 2^31 + 1 zero bytes: kept up to the envelope, counted past it.
  const std::string bomb = fixtures::zstd_zeros((std::uint64_t{1} << 31) + 1);
  auto loaded =
      load(fixtures::write_container(sample_graph(), {.raw_sections = {{"topology", bomb}}}));
  ASSERT_FALSE(loaded);
  // The whole message is compared, so the reported length must be exact: 2^31 + 1 = 2147483649
  // against a limit of 2^31 = 2147483648.
  EXPECT_EQ(loaded.error().message,
            "binary payload envelope is invalid: payload is 2147483649 bytes; limit is 2147483648");
}

TEST(LoadPortableGraph, ATopologyTooLargeForTheHostIsAnError) {
  // 40,000 vacant edge slots: a byte each in the file, over a megabyte of slots once decoded.
  ContainerDescription g = sample_graph();
  // The sample has three edge slots, 0 to 2, so the list grows to 40,003 and its last slot is
  // 40,002.
  g.edges.resize(g.edges.size() + 40'000);
  const std::string file = fixtures::write_container(g);
  {
    // The file is written beforehand so that the writer is not limited. The limit of 512 KiB is
    // below what the decoded slots need, and the block ends it before the second load.
    fixtures::RefuseAllocationsAbove refuse(512 * 1024);
    auto loaded = load(file);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, IoErrorKind::OutOfMemory);
    EXPECT_EQ(loaded.error().message, "out of memory while decoding the graph topology");
  }
  // The same bytes load once large allocations succeed, so the earlier error came from the host's
  // memory and not from the file.
  auto loaded = load(file);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_NE(backend_edge_record((*loaded)->backend, 2), nullptr);  // LIVES_IN
  EXPECT_EQ(backend_edge_record((*loaded)->backend, 40'002), nullptr);
}

TEST(OpenGraph, PathAndBytesGiveEqualGraphs) {
  auto g = sample_graph(8000);  // large enough to be mapped rather than read
  g.secondary_labels = fixtures::secondary_labels_payload({{"Admin", {1}}});
  const std::string file = fixtures::write_container(g);
  // The two size checks guard the premise of the test, one file on each side of the threshold.
  // Should the threshold or the fixture change, the test fails here instead of silently covering
  // one path twice.
  ASSERT_GE(file.size(), kReadWholeFileBelow);
  const std::string small = fixtures::write_container(sample_graph());
  ASSERT_LT(small.size(), kReadWholeFileBelow);
  fixtures::FixtureDir dir;
  for (const std::string* bytes : {&file, &small}) {
    // Both passes write the same file name. The graphs are locals of the loop body, so the one
    // opened from the first file is released before that file is replaced.
    const auto path = dir.write("g.trn", *bytes);
    auto from_path = open_graph_path(path.string(), {});
    auto from_bytes = open_graph_bytes(byte_span(*bytes), {});
    ASSERT_TRUE(from_path) << from_path.error().message;
    ASSERT_TRUE(from_bytes) << from_bytes.error().message;
    const auto& a = (*from_path)->backend;
    const auto& b = (*from_bytes)->backend;
    const auto nodes = collect_node_indices(backend_node_iter(a));
    // Fatal on a mismatch, because the loop below uses one node list to read from both graphs.
    ASSERT_EQ(nodes, collect_node_indices(backend_node_iter(b)));
    for (std::uint32_t n : nodes) {
      EXPECT_EQ(show(backend_node_id_value(a, n)), show(backend_node_id_value(b, n)));
      EXPECT_EQ(show(backend_node_title_value(a, n)), show(backend_node_title_value(b, n)));
      EXPECT_EQ(show(property(**from_path, n, "age")), show(property(**from_bytes, n, "age")));
      EXPECT_EQ(storage_neighbors(a, n, Direction::Outgoing),
                storage_neighbors(b, n, Direction::Outgoing));
    }
    EXPECT_EQ((*from_path)->secondary_labels, (*from_bytes)->secondary_labels);
  }
}

TEST(OpenGraph, FileErrors) {
  fixtures::FixtureDir dir;
  // The magic is right but the version byte is absent, so the size is refused before the header is
  // judged.
  const auto tiny = dir.write("tiny.trn", "RGF");
  auto small = open_graph_path(tiny.string(), {});
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().message, "File is too small to be a valid tarnel file.");

  const std::string missing = (dir.path() / "missing.trn").string();
  auto absent = open_graph_path(missing, {});
  ASSERT_FALSE(absent);
  // The message goes on with a description of the system error, which varies by platform, so only
  // the part up to the path is compared.
  EXPECT_TRUE(absent.error().message.starts_with("opening '" + missing + "': "))
      << absent.error().message;
  EXPECT_EQ(absent.error().kind, IoErrorKind::NotFound);

  // The length 13 covers the four signature bytes and the nine characters of " and more".
  const auto zip = dir.write("a.zip", std::string("PK\x03\x04 and more", 13));
  auto not_ours = open_graph_path(zip.string(), {});
  ASSERT_FALSE(not_ours);
  EXPECT_TRUE(not_ours.error().message.starts_with("'" + zip.string() + "' is not a tarnel graph"))
      << not_ours.error().message;

  auto bytes = open_graph_bytes(byte_span("RGF"), {});
  ASSERT_FALSE(bytes);
  // The wording differs from the one for a file, since there is no path to speak of.
  EXPECT_EQ(bytes.error().message, "Byte buffer is too small to be a valid tarnel graph.");
  auto zip_bytes = open_graph_bytes(byte_span(std::string("PK\x03\x04", 4)), {});
  ASSERT_FALSE(zip_bytes);
  EXPECT_TRUE(zip_bytes.error().message.starts_with(
      "the byte buffer is not a tarnel graph: it does not start with the .trn container magic "
      "\"RGF\" (first bytes: 50 4b 03 04). Check the path — "));

  // The directory holds just the two small files written above and no graph. The refusal is still
  // about the conversion, so the requested mode is judged before the directory's contents.
  auto directory = open_graph_path(dir.path().string(), mode(StorageMode::Memory));
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().kind, IoErrorKind::InvalidInput);
  EXPECT_TRUE(directory.error().message.starts_with(
      "this graph is a disk-mode directory, which cannot be converted to 'memory'"));
}

}  // namespace
}  // namespace container_loader_tests
}  // namespace tarnel::engine

namespace tarnel::engine {
namespace container_loader_tests {
namespace {

TEST(LoadPortableGraph, BuildsDeclaredIndexesUnlessDeferred) {
  auto g = sample_graph();
  // The same key is declared twice; the size check below expects the pair to collapse into one.
  g.extra_metadata.push_back(R"("property_index_keys":[["Person","age"],["Person","age"]])");
  const std::string file = fixtures::write_container(g);
  for (const bool defer : {false, true}) {
    SCOPED_TRACE(defer ? "deferred" : "built");
    LoadOptions options;
    options.defer_index_rebuild = defer;
    auto loaded = load(file, options);
    ASSERT_TRUE(loaded) << loaded.error().message;
    const DirGraph& graph = **loaded;
    // The declaration survives in both passes. Deferring skips the building alone and sets the
    // pending flag, so a later build still knows what to make.
    EXPECT_EQ(graph.property_index_keys.size(), 1u);
    EXPECT_EQ(graph.indexes.index_rebuild_pending, defer);
    EXPECT_EQ(graph.indexes.property.count({"Person", "age"}), defer ? 0u : 1u);
  }
}

}  // namespace
}  // namespace container_loader_tests
}  // namespace tarnel::engine
