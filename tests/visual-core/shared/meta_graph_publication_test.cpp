/*
 * Checks how a type catalogue is encoded as frames: a JSON record, then the points, then the
 * links, with the terminal flag on the last frame. Three tests encode catalogues built by hand,
 * which need not agree with any graph, to pin down the exact text, the empty case and the
 * splitting of long point data. The last one opens a session and compares its frames with the
 * catalogue it holds.
 */
#include "visual-core/shared/meta_graph_publication.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/json/counting_writer.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"

namespace tarnel::visual {
namespace meta_graph_publication_tests {
namespace {

namespace json = engine::json;
using engine::Value;

std::string payload_text(const Frame& frame) {
  const FrameHeader header = frame_header(frame);
  return std::string(reinterpret_cast<const char*>(frame.data()) + kHeaderBytes,
                     header.payload_length);
}

// Copies the bytes into floats in the machine's own byte order; memcpy avoids reading the frame
// through a float pointer, which could be misaligned. The payload length must be a multiple of 4,
// or the vector would be too small for the copy.
std::vector<float> payload_floats(const Frame& frame) {
  const FrameHeader header = frame_header(frame);
  std::vector<float> values(header.payload_length / 4);
  std::memcpy(values.data(), frame.data() + kHeaderBytes, header.payload_length);
  return values;
}

// The record of a default TypeCatalogue. It is compared as text, so the order of the keys and the
// lack of spaces matter too.
constexpr const char* kEmptyRecord =
    R"({"protocol_version":10,"tier":"full","stats":{"node_count":0,"edge_count":0,)"
    R"("node_type_count":0,"relationship_type_count":0,"core_type_count":0},"nodes":[],)"
    R"("edges":[],"node_bound":{"returned":0,"total":0,"truncated":false},)"
    R"("edge_bound":{"returned":0,"total":0,"truncated":false}})";

TEST(MetaGraphPublication, AGraphWithoutTypesIsThreeFramesTerminalOnTheThird) {
  const auto group = protocol_encode_catalogue_meta_graph(TypeCatalogue{});
  ASSERT_TRUE(group.has_value());
  ASSERT_EQ(group->size(), 3u);
  const std::uint32_t types[] = {1, 2, 3};
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const FrameHeader header = frame_header((*group)[i]);
    EXPECT_EQ(header.version, 10u);
    EXPECT_EQ(header.message_type, types[i]);
    EXPECT_EQ(header.sequence, i);
    EXPECT_EQ(header.flags, i == 2 ? kFlagTerminal : 0u);
    EXPECT_EQ(header.payload_offset, 0u);
  }
  // Empty points and links still get a frame each with no payload, so the sequence of types 1, 2,
  // 3 stays the same for a graph without types.
  EXPECT_EQ(payload_text((*group)[0]), kEmptyRecord);
  EXPECT_EQ(frame_header((*group)[1]).payload_length, 0u);
  EXPECT_EQ(frame_header((*group)[2]).payload_length, 0u);
}

TEST(MetaGraphPublication, WritesTypesAndPairsInCatalogueOrder) {
  TypeCatalogue catalogue;
  MetaGraphMeta& meta = catalogue.meta;
  meta.tier = DetailTier::TopTypes;
  // Five different values, so that two swapped fields would show in the text. They do not match
  // the nodes below, as the encoder writes the stats as given.
  meta.stats = {9, 8, 7, 6, 5};
  meta.nodes.push_back({0, "Plain", 3, {}, false});
  meta.nodes.push_back({1, "Say \"hi\"\x01", 4'294'967'295u, {"ts", "geo", "loc", "vec"}, true});
  // Two relationship types between the same pair of types stay two links.
  meta.edges.push_back({0, 1, "KNOWS", 2});
  meta.edges.push_back({0, 1, "LIKES", 1});
  meta.edges.push_back({1, 1, "SELF", 0});
  meta.node_bound = {2, 60, true};
  meta.edge_bound = {3, 3, false};
  // Two floats per type and two per pair: four for the two types and six for the three pairs.
  catalogue.points = {1.5f, -2.0f, 140.0f, 0.25f};
  catalogue.links = {0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f};

  const auto group = protocol_encode_catalogue_meta_graph(catalogue);
  ASSERT_TRUE(group.has_value());
  ASSERT_EQ(group->size(), 3u);
  EXPECT_EQ(payload_text((*group)[0]),
            R"({"protocol_version":10,"tier":"top-types","stats":{"node_count":9,"edge_count":8,)"
            R"("node_type_count":7,"relationship_type_count":6,"core_type_count":5},"nodes":[)"
            R"({"slot":0,"name":"Plain","count":3,"capabilities":[],"supporting":false},)"
            R"({"slot":1,"name":"Say \"hi\"\u0001","count":4294967295,)"
            R"("capabilities":["ts","geo","loc","vec"],"supporting":true}],"edges":[)"
            R"({"source_slot":0,"target_slot":1,"name":"KNOWS","count":2},)"
            R"({"source_slot":0,"target_slot":1,"name":"LIKES","count":1},)"
            R"({"source_slot":1,"target_slot":1,"name":"SELF","count":0}],)"
            R"("node_bound":{"returned":2,"total":60,"truncated":true},)"
            R"("edge_bound":{"returned":3,"total":3,"truncated":false}})");
  EXPECT_EQ(frame_header((*group)[1]).message_type, 2u);
  EXPECT_EQ(payload_floats((*group)[1]), catalogue.points);
  EXPECT_EQ(frame_header((*group)[2]).message_type, 3u);
  EXPECT_EQ(payload_floats((*group)[2]), catalogue.links);
  EXPECT_EQ(frame_header((*group)[2]).flags, kFlagTerminal);

  // The counting twin adds up exactly the written bytes.
  const std::string text = payload_text((*group)[0]);
  const auto counted =
      json::measure_json(std::numeric_limits<std::uint64_t>::max(),
                         [&](json::JsonWriter& w) { return wire_write_meta_graph_meta(w, meta); });
  ASSERT_TRUE(counted.has_value());
  // Sizes are those of the escaped text: the control byte in the second name is one byte in memory
  // but six in the record.
  EXPECT_EQ(*counted, text.size());
}

TEST(MetaGraphPublication, TwoHundredThousandTypeSlotsGoOutInFourPointChunks) {
  TypeCatalogue catalogue;
  constexpr std::uint32_t kSlots = 200'000;
  // The encoder applies no limits of its own: all 200,000 types are written although a summary
  // built from a graph lists none.
  catalogue.meta.tier = DetailTier::Summary;
  catalogue.meta.nodes.reserve(kSlots);
  catalogue.points.reserve(2 * kSlots);
  for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
    catalogue.meta.nodes.push_back({slot, "T", 1, {}, false});
    catalogue.points.push_back(static_cast<float>(slot));
    catalogue.points.push_back(-static_cast<float>(slot));
  }
  catalogue.meta.node_bound = {kSlots, kSlots, false};

  const auto group = protocol_encode_catalogue_meta_graph(catalogue);
  ASSERT_TRUE(group.has_value());
  // The record, four POINTS chunks, one empty LINKS frame.
  ASSERT_EQ(group->size(), 6u);
  struct Chunk {
    std::uint32_t offset;
    std::uint32_t length;
  };
  // The points take 200,000 * 2 * 4 = 1,600,000 bytes. Three chunks of 524,288 cover 1,572,864,
  // which leaves 27,136 for the fourth. Offsets count bytes from the start of all the points, and
  // 524,288 is a multiple of 8, so no point is split between frames.
  const Chunk chunks[] = {
      {0, 524'288}, {524'288, 524'288}, {1'048'576, 524'288}, {1'572'864, 27'136}};
  std::vector<float> joined;
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Frame& frame = (*group)[i + 1];
    const FrameHeader header = frame_header(frame);
    EXPECT_EQ(header.message_type, 2u);
    EXPECT_EQ(header.sequence, i + 1);
    // A chunk is not terminal, not even the last one of the points, because the links frame still
    // follows.
    EXPECT_EQ(header.flags, 0u);
    EXPECT_EQ(header.payload_offset, chunks[i].offset);
    EXPECT_EQ(header.payload_length, chunks[i].length);
    const std::vector<float> part = payload_floats(frame);
    joined.insert(joined.end(), part.begin(), part.end());
  }
  // Joining the chunks in sequence order must give back the points exactly, with no gap or
  // overlap.
  EXPECT_EQ(joined, catalogue.points);
  const FrameHeader links = frame_header(group->back());
  EXPECT_EQ(links.message_type, 3u);
  EXPECT_EQ(links.sequence, 5u);
  EXPECT_EQ(links.payload_length, 0u);
  EXPECT_EQ(links.flags, kFlagTerminal);
  const std::string text = payload_text(group->front());
  EXPECT_TRUE(text.starts_with(R"({"protocol_version":10,"tier":"summary",)"));
  EXPECT_TRUE(text.ends_with(
      R"({"slot":199999,"name":"T","count":1,"capabilities":[],"supporting":false}],"edges":[],)"
      R"("node_bound":{"returned":200000,"total":200000,"truncated":false},)"
      R"("edge_bound":{"returned":0,"total":0,"truncated":false}})"));
}

TEST(MetaGraphPublication, ASessionSendsItsCatalogue) {
  fixtures::ContainerDescription g;
  for (const char* type : {"Person", "Person", "City"}) {
    g.nodes.push_back(fixtures::ContainerNode{Value::string("x"), Value::string("X"), type, {}});
  }
  g.edges.push_back(fixtures::ContainerEdge{0, 2, "LIVES_IN", {}});
  g.edges.push_back(fixtures::ContainerEdge{1, 2, "LIVES_IN", {}});
  g.edges.push_back(fixtures::ContainerEdge{0, 1, "KNOWS", {}});
  const std::string bytes = fixtures::write_container(g);
  auto session = session_open_bytes(fixtures::byte_span(bytes), "g", std::nullopt, 30);
  ASSERT_TRUE(session.has_value());
  const TypeCatalogue& catalogue = *(*session)->catalogue();
  ASSERT_EQ(catalogue.meta.nodes.size(), 2u);
  // Three edges make two pairs, since both LIVES_IN edges run from Person to City and are merged
  // with a count of 2. KNOWS from Person to Person is the other.
  ASSERT_EQ(catalogue.meta.edges.size(), 2u);

  const auto group = protocol_encode_meta_graph(**session);
  ASSERT_TRUE(group.has_value());
  ASSERT_EQ(group->size(), 3u);
  EXPECT_EQ(payload_text((*group)[0]), meta_graph_meta_json(catalogue.meta).value());
  EXPECT_NE(payload_text((*group)[0]).find(R"("name":"LIVES_IN","count":2})"), std::string::npos);
  EXPECT_EQ(payload_floats((*group)[1]), catalogue.points);
  EXPECT_EQ(payload_floats((*group)[2]), catalogue.links);
  // Two pairs with two slots each; the merged edges add only one link.
  EXPECT_EQ(catalogue.links.size(), 4u);
}

}  // namespace
}  // namespace meta_graph_publication_tests
}  // namespace tarnel::visual
