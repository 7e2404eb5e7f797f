/*
 * Tests the sidecars that carry node and connection type metadata, from the byte readers through
 * the two decoders to the step that lays them over the JSON metadata. A decoder has three
 * outcomes: a map, an empty optional for a file whose header it does not recognise, and an error
 * for a recognised file with damaged entries. The apply step follows them: a map replaces the JSON
 * one whole, an unrecognised or absent file leaves it alone, and an error ends the load.
 */
#include "engine/graph/io/directory/type_metadata_sidecars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/sidecar_writer.h"
#include "tools/graph_writer/zstd_frames.h"

// The case tables name only the knobs they change; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tarnel::engine {
namespace type_metadata_sidecars_tests {
namespace {

using fixtures::byte_span;
using fixtures::ConnectionTypeMetaEntry;
using fixtures::NodeTypeMetaEntry;
using fixtures::SidecarDamage;

// The explicit length keeps the closing zero byte, which belongs to the magic; a view built from
// the literal alone would stop after seven characters.
constexpr std::string_view kNodeMagic{"TRNNTM1\0", 8};

// A sidecar string is a four-byte length followed by that many bytes, so "T" takes 5 bytes.
std::string sidecar_string(std::string_view text) {
  std::string out;
  fixtures::put_sidecar_string(out, text);
  return out;
}

// Lowest byte first: 10 becomes 0A 00 00 00. Shifting makes the result independent of the host's
// byte order.
std::string u32_bytes(std::uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

TEST(TypeMetadataSidecars, DecodesNodeTypesKeepingLaterEntriesAndIgnoringTrailingBytes) {
  // Repeats are settled at two levels. Within Person the later "age" wins, giving float64; the
  // second City entry replaces the first outright, so "pop" disappears instead of being merged
  // with "area".
  const auto bytes = fixtures::node_type_metadata_bytes(
      {
          {"Person", {{"age", "int64"}, {"name", "string"}, {"age", "float64"}}},
          {"City", {{"pop", "int64"}}},
          {"City", {{"area", "float64"}}},
          {"Empty", {}},
      },
      SidecarDamage{.trailing = "junk after the entries"});
  const auto decoded = decode_node_type_metadata_sidecar(byte_span(bytes));
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  // The outer check rules out an error, the inner one an unrecognised file; only then may the map
  // be reached with two dereferences.
  ASSERT_TRUE(decoded->has_value());
  const records::NodeTypeMetadata expected{
      {"Person", {{"age", "float64"}, {"name", "string"}}},
      {"City", {{"area", "float64"}}},
      {"Empty", {}},
  };
  EXPECT_EQ(**decoded, expected);
}

TEST(TypeMetadataSidecars, CountZeroGivesAnEmptyMap) {
  const auto bytes = fixtures::node_type_metadata_bytes({});
  const auto decoded = decode_node_type_metadata_sidecar(byte_span(bytes));
  ASSERT_TRUE(decoded.has_value());
  // An empty map is not the same as an empty optional: it counts as recognised and will clear the
  // JSON map when applied.
  ASSERT_TRUE(decoded->has_value());
  EXPECT_TRUE((*decoded)->empty());
}

TEST(TypeMetadataSidecars, DecodesConnectionTypesAsSets) {
  const auto bytes = fixtures::connection_type_metadata_bytes({
      {"KNOWS", {"Person", "Person"}, {"Person", "Robot"}, {{"since", "date"}, {"w", "float64"}}},
      {"LIVES_IN", {}, {"City"}, {}},
  });
  const auto decoded = decode_connection_type_metadata_sidecar(byte_span(bytes));
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  ASSERT_TRUE(decoded->has_value());
  ASSERT_EQ((*decoded)->size(), 2u);
  const auto& knows = (*decoded)->at("KNOWS");
  // Person was written twice as a source type and collapses into one member.
  EXPECT_EQ(knows.source_types, (std::unordered_set<std::string>{"Person"}));
  EXPECT_EQ(knows.target_types, (std::unordered_set<std::string>{"Person", "Robot"}));
  EXPECT_EQ(knows.property_types, (records::StringMap{{"since", "date"}, {"w", "float64"}}));
  const auto& lives = (*decoded)->at("LIVES_IN");
  EXPECT_TRUE(lives.source_types.empty());
  EXPECT_EQ(lives.target_types, (std::unordered_set<std::string>{"City"}));
}

TEST(TypeMetadataSidecars, UnrecognisedFilesAreIgnored) {
  const auto valid = fixtures::node_type_metadata_bytes({{"T", {{"p", "int64"}}}});
  struct Case {
    std::string name;
    std::string bytes;
  };
  // The header takes 16 bytes, so 15 bytes cannot be judged and count as unrecognised rather than
  // truncated. Only version 1 is accepted; both its neighbours, 0 and 2, are ignored without an
  // error.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"fifteen bytes with the right magic", valid.substr(0, 15)},
      {"other magic", fixtures::node_type_metadata_bytes(
                          {{"T", {}}}, SidecarDamage{.magic = std::string("TRNCTM1\0", 8)})},
      {"version 2", fixtures::node_type_metadata_bytes({{"T", {}}}, SidecarDamage{.version = 2})},
      {"version 0", fixtures::node_type_metadata_bytes({{"T", {}}}, SidecarDamage{.version = 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_node_type_metadata_sidecar(byte_span(c.bytes));
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_FALSE(decoded->has_value());
  }
  // The node magic is as foreign to the connection decoder as the connection magic is to the node
  // decoder, so swapped files are ignored, not misread.
  const auto other =
      fixtures::connection_type_metadata_bytes({}, SidecarDamage{.magic = std::string(kNodeMagic)});
  const auto decoded = decode_connection_type_metadata_sidecar(byte_span(other));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_FALSE(decoded->has_value());
}

TEST(TypeMetadataSidecars, DamagedEntriesAreFatal) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string expected;
  };
  // These headers are all valid, which makes the damage behind them fatal. A number cut short
  // reports "truncated", a string with fewer bytes than its length reports "string truncated".
  // Text is checked as UTF-8: FF can never occur, so it is invalid at index 1, while C3 opens a
  // two-byte sequence that ends too soon and is incomplete from index 0.
  const std::vector<Case> cases = {
      {"count says two, one entry",
       fixtures::node_type_metadata_bytes({{"T", {{"p", "int64"}}}}, SidecarDamage{.count = 2}),
       "metadata sidecar truncated"},
      {"property count cut",
       fixtures::type_metadata_raw(kNodeMagic, 1, sidecar_string("T") + "\x01"),
       "metadata sidecar truncated"},
      {"name length cut", fixtures::type_metadata_raw(kNodeMagic, 1, "\x05\x00"),
       "metadata sidecar truncated"},
      {"length 10 with 9 bytes left",
       fixtures::type_metadata_raw(kNodeMagic, 1, u32_bytes(10) + "123456789"),
       "metadata sidecar string truncated"},
      {"property type cut",
       fixtures::type_metadata_raw(
           kNodeMagic, 1,
           sidecar_string("T") + u32_bytes(1) + sidecar_string("p") + u32_bytes(4) + "ab"),
       "metadata sidecar string truncated"},
      {"invalid UTF-8 name",
       fixtures::type_metadata_raw(kNodeMagic, 1, sidecar_string("a\xff") + u32_bytes(0)),
       "invalid utf-8 sequence of 1 bytes from index 1"},
      {"UTF-8 cut inside a code point",
       fixtures::type_metadata_raw(kNodeMagic, 1, sidecar_string("\xc3") + u32_bytes(0)),
       "incomplete utf-8 byte sequence from index 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_node_type_metadata_sidecar(byte_span(c.bytes));
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(decoded.error().message, c.expected);
  }
  // The cut falls inside the target count: 16 bytes of header, 5 for "R", 4 for the source count,
  // 5 for "A", then 2 of the next four, 32 in all.
  const auto conn = fixtures::connection_type_metadata_bytes(
      {{"R", {"A"}, {"B"}, {{"p", "int64"}}}},
      SidecarDamage{.truncate_to = std::size_t{16 + 5 + 4 + 5 + 2}});
  const auto decoded = decode_connection_type_metadata_sidecar(byte_span(conn));
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().message, "metadata sidecar truncated");
}

TEST(TypeMetadataSidecars, ReadSidecarPrimitivesAdvanceThePosition) {
  // The é takes two bytes in UTF-8, so "héllo" is stored with length 6, not 5; lengths count
  // bytes, not characters.
  const std::string bytes = u32_bytes(7) + sidecar_string("héllo") + u32_bytes(0);
  std::size_t position = 0;
  EXPECT_EQ(read_sidecar_u32(byte_span(bytes), position).value(), 7u);
  EXPECT_EQ(position, 4u);
  EXPECT_EQ(read_sidecar_string(byte_span(bytes), position).value(), "héllo");
  EXPECT_EQ(position, 4u + 4u + 6u);
  // A zero length is a valid string that still moves the position past its four-byte prefix, from
  // 14 to 18.
  EXPECT_EQ(read_sidecar_string(byte_span(bytes), position).value(), "");
  EXPECT_EQ(position, bytes.size());
  EXPECT_EQ(read_sidecar_u32(byte_span(bytes), position).error().message,
            "metadata sidecar truncated");
}

// The type names here occur in none of the sidecars below, so the result shows which source each
// map came from.
records::FileMetadata json_metadata() {
  records::FileMetadata metadata;
  metadata.node_type_metadata = {{"FromJson", {{"x", "int64"}}}};
  records::ConnectionTypeInfo info;
  info.source_types = {"FromJson"};
  metadata.connection_type_metadata = {{"JSON_REL", info}};
  return metadata;
}

TEST(TypeMetadataSidecars, ApplyReplacesRecognisedMapsWhole) {
  fixtures::FixtureDir dir;
  dir.write(
      kNodeTypeMetadataSidecar,
      fixtures::zstd_compress(fixtures::node_type_metadata_bytes({{"Side", {{"y", "string"}}}})));
  dir.write(kConnectionTypeMetadataSidecar,
            fixtures::zstd_compress(fixtures::connection_type_metadata_bytes({})));
  // Nothing is merged: FromJson is gone beside Side, and a connection sidecar with no entries
  // still empties the map that held JSON_REL.
  const auto applied = apply_type_metadata_sidecars(dir.path(), json_metadata());
  ASSERT_TRUE(applied.has_value()) << applied.error().message;
  EXPECT_EQ(applied->node_type_metadata, (records::NodeTypeMetadata{{"Side", {{"y", "string"}}}}));
  EXPECT_TRUE(applied->connection_type_metadata.empty());
}

TEST(TypeMetadataSidecars, ApplyKeepsJsonMapsForAbsentOrUnrecognisedFiles) {
  fixtures::FixtureDir dir;
  // The two maps are kept for different reasons: the node file does not exist, and the connection
  // file has a version the decoder does not know, so its entry X must not show up.
  dir.write(kConnectionTypeMetadataSidecar,
            fixtures::zstd_compress(fixtures::connection_type_metadata_bytes(
                {{"X", {}, {}, {}}}, SidecarDamage{.version = 9})));
  const auto applied = apply_type_metadata_sidecars(dir.path(), json_metadata());
  ASSERT_TRUE(applied.has_value()) << applied.error().message;
  EXPECT_EQ(applied->node_type_metadata, json_metadata().node_type_metadata);
  EXPECT_EQ(applied->connection_type_metadata, json_metadata().connection_type_metadata);
}

TEST(TypeMetadataSidecars, ApplyFailsOnBrokenFiles) {
  struct Case {
    std::string name;
    std::string file;
    std::string contents;
    std::string expected_prefix;
  };
  // The second file declares one entry and holds none, so reading that entry's name length runs
  // off the end.
  const std::vector<Case> cases = {
      {"node file not zstd", kNodeTypeMetadataSidecar, "plain text", "invalid zstd section: "},
      {"connection file truncated", kConnectionTypeMetadataSidecar,
       fixtures::zstd_compress(
           fixtures::connection_type_metadata_bytes({}, SidecarDamage{.count = 1})),
       "metadata sidecar truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::FixtureDir dir;
    dir.write(c.file, c.contents);
    // A broken sidecar does not fall back to the JSON maps, although usable ones are passed in;
    // the whole call fails.
    const auto applied = apply_type_metadata_sidecars(dir.path(), json_metadata());
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error().message.rfind(c.expected_prefix, 0), 0u) << applied.error().message;
  }
}

}  // namespace
}  // namespace type_metadata_sidecars_tests
}  // namespace tarnel::engine
