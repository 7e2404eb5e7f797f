/*
 * Checks the wire form of a shared update: a JSON record of the published view, followed by binary
 * frames for points and links. The first tests take a publication from a session or fill one by
 * hand, turn it into a wire record, and compare JSON text and frame bytes literally, so member
 * order and explicit nulls are pinned too. A seeded generator then fills records at random, to
 * compare the length a counting pass reports with the length really written. The last test checks
 * that cached slice text equals freshly written text, whichever edges were asked for before.
 */
#include "visual-core/shared/shared_update.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/base/json/counting_writer.h"
#include "engine/base/json/reader.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"
#include "visual-core/shared/shared_publication.h"
#include "visual-core/shared/shared_wire_meta.h"
#include "visual-core/shared/slice_text_cache.h"

namespace tarnel::visual {
namespace shared_update_tests {
namespace {

namespace json = engine::json;
using engine::Value;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Takes the length from the header, not from the frame's size: frames are sized in multiples of
// four bytes, so padding can follow a JSON text of another length.
std::string payload_text(const Frame& frame) {
  const FrameHeader header = frame_header(frame);
  return std::string(reinterpret_cast<const char*>(frame.data()) + kHeaderBytes,
                     header.payload_length);
}

std::vector<std::uint8_t> payload_bytes(const Frame& frame) {
  const FrameHeader header = frame_header(frame);
  return {frame.begin() + kHeaderBytes, frame.begin() + kHeaderBytes + header.payload_length};
}

// The keys of the objects at `depth` (1 is the outermost object), in written order.
std::vector<std::string> keys_at_depth(std::string_view text, int depth) {
  // Walks the text once and tracks the nesting. Arrays raise the level just as objects do, so the
  // keys of objects inside an array of the outermost object are at depth 3, not 2.
  std::vector<std::string> keys;
  int level = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{' || c == '[') {
      ++level;
    } else if (c == '}' || c == ']') {
      --level;
    } else if (c == '"') {
      // Jumps over the whole string, so brackets inside it do not change the level. A backslash
      // skips two characters, which keeps an escaped quote from ending the string.
      std::size_t end = i + 1;
      while (text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      // A string directly followed by a colon is a key; a string value is followed by a comma or a
      // closing bracket. This relies on JSON written without a space before the colon. In
      // {"a":["b"]} at depth 1, a is collected and b is not.
      if (level == depth && end + 1 < text.size() && text[end + 1] == ':') {
        keys.emplace_back(text.substr(i + 1, end - i - 1));
      }
      i = end;
    }
  }
  return keys;
}

// Three nodes of two types and one edge from node 0 to node 2. A fresh session over them has two
// type slots and the edge between those types, but no node slots. The nodes share one id and
// title, so the tests refer to them by index.
std::shared_ptr<Session> open_session() {
  fixtures::ContainerDescription g;
  for (const char* type : {"Person", "Person", "City"}) {
    g.nodes.push_back(fixtures::ContainerNode{Value::string("x"), Value::string("X"), type, {}});
  }
  g.edges.push_back(fixtures::ContainerEdge{0, 2, "LIVES_IN", {}});
  const std::string bytes = fixtures::write_container(g);
  auto opened = session_open_bytes(fixtures::byte_span(bytes), "g", std::nullopt, 30);
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

TEST(SharedUpdate, AFreshSessionsSyncRecord) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  auto publication = session_sync_publication(*session);
  ASSERT_TRUE(publication.has_value());
  const SharedWireMeta meta = shared_wire_meta_for_sync(publication->meta);
  const auto text = shared_wire_meta_json(meta);
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->starts_with(R"({"restored":false,"compacted":false,"snapshot":{)")) << *text;
  EXPECT_TRUE(text->ends_with(R"(,"request_id":null,"focus":null,"mutation_kind":null})")) << *text;
  // Absent values are written as null rather than left out, and the eviction counter is written as
  // a string.
  for (const char* member : {R"("saved_view":null)", R"("layout":null)", R"("last_slice":null)",
                             R"("evicted_count":"0")", R"("caption_by":null)"}) {
    SCOPED_TRACE(member);
    EXPECT_NE(text->find(member), std::string::npos);
  }
  EXPECT_EQ(keys_at_depth(*text, 1),
            (std::vector<std::string>{"restored", "compacted", "snapshot", "request_id", "focus",
                                      "mutation_kind"}));
  // focus is null here, so the snapshot is the only object directly inside the record and depth 2
  // yields its keys alone.
  EXPECT_EQ(keys_at_depth(*text, 2),
            (std::vector<std::string>{"stamp", "topology_revision", "subset_revision",
                                      "content_revision", "saved_view", "history", "presentation",
                                      "slice", "subset", "appearance", "appearance_mapping",
                                      "calculations", "caption_by", "highlighted", "selected",
                                      "layout_kernel", "layout", "last_slice"}));
  EXPECT_TRUE(json::parse_value(*text).has_value());
  EXPECT_NE(text->find(R"("nodes":[],"tombstones":[],"edges":[{"edge_id":null,)"),
            std::string::npos)
      << *text;

  // Nothing loaded: one POINTS frame for the two type slots, one LINKS frame for the type pair.
  const auto group = protocol_encode_shared_update(meta, publication->points, publication->links);
  ASSERT_TRUE(group.has_value());
  ASSERT_EQ(group->size(), 3u);
  EXPECT_EQ(payload_text((*group)[0]), *text);
  EXPECT_EQ(frame_header((*group)[1]).payload_length, 16u);
  // The link from slot 0 to slot 1 as little-endian floats: 1.0f is 0x3F800000, so its bytes run
  // 00 00 80 3F.
  EXPECT_EQ(payload_bytes((*group)[2]),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F}));
}

TEST(SharedUpdate, TheCloneReportsTheChange) {
  // A compaction that drops slot 1: slot 0 stays, slot 2 moves to 1, and 2 of the 3 slots are
  // left, with 1 reclaimed.
  Compaction remap;
  remap.old_to_new = {0, std::nullopt, 1};
  remap.slot_count = 2;
  remap.reclaimed = 1;
  // head is the text before the snapshot member and tail the text after it, so a case pins the
  // five members around the snapshot without spelling the snapshot out.
  struct Case {
    const char* name;
    bool restored;
    std::optional<SliceChange> change;
    std::optional<std::string> request_id;
    std::optional<Focus> focus;
    std::string head;
    std::string tail;
  };
  // mutation_kind is null when there is no slice change, even for a restore with a request and a
  // focus. compacted is true only for the case whose change holds a remap. An empty focus is still
  // written as an object with an empty slot list, unlike an absent one, which is null.
  const Case cases[] = {
      {"not a slice", false, std::nullopt, std::nullopt, std::nullopt,
       R"({"restored":false,"compacted":false,)",
       R"(,"request_id":null,"focus":null,"mutation_kind":null})"},
      {"a restore with its request", true, std::nullopt, "req \"7\"", Focus{10, {4, 2}},
       R"({"restored":true,"compacted":false,)",
       R"(,"request_id":"req \"7\"","focus":{"protocol_version":10,"slots":[4,2]},)"
       R"("mutation_kind":null})"},
      {"an expand without compaction", false, SliceChange{MutationKind::Expand, std::nullopt}, "r1",
       std::nullopt, R"({"restored":false,"compacted":false,)",
       R"(,"request_id":"r1","focus":null,"mutation_kind":"expand"})"},
      {"a compacting collapse", false, SliceChange{MutationKind::Collapse, remap}, std::nullopt,
       Focus{10, {}}, R"({"restored":false,"compacted":true,)",
       R"(,"request_id":null,"focus":{"protocol_version":10,"slots":[]},)"
       R"("mutation_kind":"collapse"})"},
      {"a search", false, SliceChange{MutationKind::Search, std::nullopt}, std::nullopt,
       std::nullopt, R"({"restored":false,"compacted":false,)",
       R"(,"request_id":null,"focus":null,"mutation_kind":"search"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedPublication publication;
    publication.meta.stamp = {"gen", "12"};
    publication.meta.caption_by = "name";
    publication.points = {1.0f, 2.0f};
    publication.restored = c.restored;
    publication.change = c.change;
    publication.request_id = c.request_id;
    publication.focus = c.focus;
    const SharedWireMeta meta = shared_publication_clone(publication);
    EXPECT_EQ(meta.snapshot, publication.meta);
    EXPECT_EQ(meta.request_id, c.request_id);
    EXPECT_EQ(meta.focus, c.focus);
    const std::string text = shared_wire_meta_json(meta).value();
    EXPECT_TRUE(text.starts_with(c.head + R"("snapshot":{"stamp":{"generation":"gen",)")) << text;
    EXPECT_TRUE(text.ends_with(c.tail)) << text;
  }
}

TEST(SharedUpdate, NonFiniteMappingNumbersAreNullInTheRecord) {
  SharedWireMeta meta;
  AppearanceNode nan_radius;
  nan_radius.handle = {"g", 1};
  // JSON has no literal for NaN or infinity. A non-finite channel turns into null on its own and
  // the array keeps its four items, so this color gives [1.0,null,0.5,null].
  nan_radius.color = Rgba{1.0f, kInf, 0.5f, kNaN};
  nan_radius.radius = kNaN;
  AppearanceNode infinite_radius;
  infinite_radius.handle = {"g", 2};
  infinite_radius.radius = -kInf;
  AppearanceNode plain;
  plain.handle = {"g", 3};
  plain.radius = 2.5f;
  meta.snapshot.appearance_mapping.nodes = {nan_radius, infinite_radius, plain};
  const std::string text = shared_wire_meta_json(meta).value();
  EXPECT_NE(text.find(R"({"handle":{"generation":"g","node_id":1},"color":[1.0,null,0.5,null],)"
                      R"("radius":null,)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"({"handle":{"generation":"g","node_id":2},"color":null,"radius":null,)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("node_id":3},"color":null,"radius":2.5,)"), std::string::npos) << text;
  EXPECT_TRUE(json::parse_value(text).has_value());
}

TEST(SharedUpdate, FramesCarryTheRecordThenPointsThenLinks) {
  SharedWireMeta meta;
  const std::vector<float> points = {1.0f, 2.0f, kNaN, kNaN, -3.5f, 4.0f};
  const auto group = protocol_encode_shared_update(meta, points, {});
  ASSERT_TRUE(group.has_value());
  ASSERT_EQ(group->size(), 3u);
  const std::uint32_t types[] = {18, 2, 3};
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const FrameHeader header = frame_header((*group)[i]);
    EXPECT_EQ(header.version, 10u);
    EXPECT_EQ(header.message_type, types[i]);
    EXPECT_EQ(header.sequence, i);
    // The terminal flag closes the group, so it belongs on the last frame even when that frame's
    // payload is empty, as the links are here.
    EXPECT_EQ(header.flags, i == 2 ? kFlagTerminal : 0u);
    EXPECT_EQ(header.payload_offset, 0u);
    EXPECT_EQ((*group)[i].size() % 4, 0u);
  }
  EXPECT_EQ(payload_text((*group)[0]), shared_wire_meta_json(meta).value());
  // A float is four little-endian bytes. -3.5f is 0xC0600000 and gives 00 00 60 C0; the quiet NaN
  // is 0x7FC00000 and gives 00 00 C0 7F. NaN thus travels as bits here and does not turn into null
  // as it does in the JSON record.
  const std::vector<std::uint8_t> expected = {
      0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40,  // 1, 2
      0x00, 0x00, 0xC0, 0x7F, 0x00, 0x00, 0xC0, 0x7F,  // NaN, NaN
      0x00, 0x00, 0x60, 0xC0, 0x00, 0x00, 0x80, 0x40,  // -3.5, 4
  };
  EXPECT_EQ(payload_bytes((*group)[1]), expected);
  // A view without links still announces its empty link array.
  EXPECT_EQ(frame_header((*group)[2]).payload_length, 0u);
}

TEST(SharedUpdate, ATombstonedSlotIsTwoNaNsInPointsAndNullNowhere) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  auto view = session_clone_view(*session);
  ASSERT_TRUE(view.has_value());
  // Read before the two nodes are added, because they take this slot and the one after it.
  const std::uint32_t first_node_slot = view->slots.next_slot;
  ASSERT_TRUE(slot_for_node(view->slots, 0, "Person", "X").has_value());
  ASSERT_TRUE(slot_for_node(view->slots, 1, "Person", "X").has_value());
  const std::uint32_t collapse[] = {first_node_slot};
  ASSERT_EQ(tombstone_slots(view->slots, collapse).size(), 1u);
  const auto changed = session_with_view(*session, std::move(*view));
  auto publication = session_sync_publication(*changed);
  ASSERT_TRUE(publication.has_value());
  const SharedWireMeta meta = shared_wire_meta_for_sync(publication->meta);
  const auto group = protocol_encode_shared_update(meta, publication->points, publication->links);
  ASSERT_TRUE(group.has_value());
  ASSERT_EQ(group->size(), 3u);
  const std::vector<std::uint8_t> points = payload_bytes((*group)[1]);
  // The tombstone keeps its 8 bytes, so the array covers both node slots. With two type slots
  // before them that is 8 x 4 = 32 bytes, with the tombstone at offset 16 and the live node at 24.
  ASSERT_EQ(points.size(), 8u * (first_node_slot + 2));
  // Compared as bytes because NaN is unequal to itself; this also pins the exact NaN pattern.
  const std::uint8_t nan_bytes[] = {0x00, 0x00, 0xC0, 0x7F, 0x00, 0x00, 0xC0, 0x7F};
  EXPECT_EQ(std::memcmp(points.data() + 8 * first_node_slot, nan_bytes, 8), 0);
  // The live node after it has a real position.
  float live[2];
  std::memcpy(live, points.data() + 8 * (first_node_slot + 1), 8);
  EXPECT_FALSE(std::isnan(live[0]) || std::isnan(live[1]));
  const std::string text = payload_text((*group)[0]);
  EXPECT_NE(text.find(R"("tombstones":[)" + std::to_string(first_node_slot) + "]"),
            std::string::npos)
      << text;
}

// Seeded random records: the counter's total is the writer's length.
std::string random_text(std::mt19937_64& rng) {
  // The quote, the backslash, the newline and the other control character below 0x20 must be
  // escaped in JSON, so the written length differs from the string's own. The two-byte piece is
  // one UTF-8 character and is appended whole, which keeps the text valid UTF-8.
  static constexpr std::array<const char*, 8> pieces = {"a",  "\"",       "\\",   "\x01",
                                                        "\n", "\xC3\xA9", "\x7F", "Zq"};
  std::string text;
  const std::size_t length = rng() % 6;
  for (std::size_t i = 0; i < length; ++i) text += pieces[rng() % pieces.size()];
  return text;
}

// One draw in five is NaN, one an infinity and one a multiple of 0.1; the default takes the
// remaining two. Non-finite values are frequent on purpose of coverage, as they are written as
// null and not as digits.
float random_float(std::mt19937_64& rng) {
  switch (rng() % 5) {
    case 0:
      return kNaN;
    case 1:
      return (rng() % 2) ? kInf : -kInf;
    case 2:
      return 0.1f * static_cast<float>(rng() % 1000);
    default:
      // The cast to a signed type has to come before the subtraction, as unsigned arithmetic would
      // wrap for draws below 1,000,000. A draw of 0 gives -1,000,000 / 7, about -142857.
      return static_cast<float>(static_cast<std::int64_t>(rng() % 2'000'000) - 1'000'000) / 7.0f;
  }
}

// The caller builds the value before the coin is tossed here, so the generator advances by the
// same amount whether or not the value is kept.
template <class T>
std::optional<T> maybe(std::mt19937_64& rng, T value) {
  return (rng() % 2) ? std::optional<T>(std::move(value)) : std::nullopt;
}

ViewReference random_reference(std::mt19937_64& rng) {
  return (rng() % 2) ? ViewReference::type(random_text(rng))
                     : ViewReference::node({random_text(rng), static_cast<std::uint32_t>(rng())});
}

// The parts are drawn independently and need not agree: slot_count has no relation to the nodes
// listed, and compacted can be true without a mutation kind. Writing and counting have to work for
// such records as well.
SharedWireMeta random_meta(std::mt19937_64& rng) {
  SharedWireMeta meta;
  meta.restored = rng() % 2;
  meta.compacted = rng() % 2;
  meta.request_id = maybe(rng, random_text(rng));
  if (rng() % 2) meta.focus = Focus{10, {static_cast<std::uint32_t>(rng()), 0}};
  // static_cast does not check the range, so the modulus must not exceed the number of
  // enumerators.
  if (rng() % 2) meta.mutation_kind = static_cast<MutationKind>(rng() % 5);
  SharedSnapshotMeta& s = meta.snapshot;
  s.stamp = {random_text(rng), std::to_string(rng())};
  s.topology_revision = std::to_string(rng());
  s.subset_revision = "0";
  s.content_revision = std::to_string(rng() % 100);
  if (rng() % 2) {
    SavedViewMarker marker;
    marker.name = random_text(rng);
    marker.storage = (rng() % 2) ? SavedViewStorage::Durable : SavedViewStorage::Session;
    marker.content_revision = "3";
    marker.selected = {random_reference(rng)};
    marker.dirty = rng() % 2;
    s.saved_view = marker;
  }
  // Counts down from at most 2, so two entries get the ids 2 and 1; a draw of 0 leaves the history
  // empty.
  for (std::size_t i = rng() % 3; i > 0; --i) {
    HistoryEntry entry;
    entry.id = std::to_string(i);
    entry.before = {random_text(rng), "1"};
    entry.after = {random_text(rng), "2"};
    entry.action.kind = "expand";
    entry.action.label = maybe(rng, random_text(rng));
    if (rng() % 2) entry.action.target = random_reference(rng);
    entry.action.query = maybe(rng, random_text(rng));
    entry.action.query_truncated = rng() % 2;
    entry.action.nodes = maybe(rng, BoundInfo{3, 9, true});
    s.history.entries.push_back(std::move(entry));
  }
  s.history.oldest_available = maybe(rng, std::string("1"));
  s.history.evicted_count = std::to_string(rng() % 40);
  s.presentation.label_density = random_float(rng);
  s.presentation.edge_opacity = random_float(rng);
  s.presentation.node_size_max = random_float(rng);
  s.slice.kind = static_cast<MutationKind>(rng() % 5);
  for (std::uint32_t i = rng() % 4; i > 0; --i) {
    SliceNode node;
    node.handle = {random_text(rng), i};
    node.typed_key = (rng() % 2) ? RecordCell::value(TypedValue::string(random_text(rng)))
                                 : RecordCell::truncated(random_text(rng), random_text(rng));
    node.slot = i + 1;
    node.node_id = static_cast<std::uint32_t>(rng());
    node.node_type = random_text(rng);
    node.title = random_text(rng);
    if (rng() % 2) node.key = json::Value(random_text(rng));
    s.slice.nodes.push_back(std::move(node));
    s.slice.edges.push_back(ViewEdge{maybe(rng, i), i, i + 1, random_text(rng), rng() % 2 == 0});
  }
  s.slice.tombstones = {static_cast<std::uint32_t>(rng() % 9)};
  s.slice.slot_count = static_cast<std::uint32_t>(rng());
  s.slice.bound = {1, 2, true};
  s.subset.visible_nodes = {NodeHandle{random_text(rng), 4}};
  s.subset.visible_edge_ids = {1, static_cast<std::uint32_t>(rng())};
  s.appearance.color_by = maybe(rng, random_text(rng));
  if (rng() % 2) s.appearance.size_field = FieldRef::derived(random_text(rng), random_text(rng));
  for (std::uint32_t i = rng() % 3; i > 0; --i) {
    AppearanceNode node;
    node.handle = {random_text(rng), i};
    if (rng() % 2) {
      // Channels can be NaN or infinite here, so nulls inside a color array are counted too.
      node.color = Rgba{random_float(rng), random_float(rng), random_float(rng), random_float(rng)};
    }
    node.radius = maybe(rng, random_float(rng));
    s.appearance_mapping.nodes.push_back(node);
  }
  s.appearance_mapping.size_min = maybe(rng, TypedValue::float64(random_float(rng)));
  if (rng() % 2) {
    CalculationMeta calculation;
    calculation.id = random_text(rng);
    calculation.kind = (rng() % 2) ? CalculationKind::Degree : CalculationKind::WeakComponents;
    calculation.input_subset_revision = "5";
    calculation.elapsed_ms = random_float(rng);
    calculation.fields.push_back({FieldRef::property(random_text(rng)), random_text(rng), "int"});
    s.calculations.push_back(std::move(calculation));
  }
  s.caption_by = maybe(rng, random_text(rng));
  s.highlighted = {random_reference(rng)};
  if (rng() % 2) s.selected = {random_reference(rng), random_reference(rng)};
  s.layout_kernel = static_cast<LayoutKernel>(rng() % 6);
  if (rng() % 2) {
    LayoutMeta layout;
    layout.kernel_chosen = static_cast<LayoutKernel>(rng() % 6);
    layout.seed_slot = maybe(rng, static_cast<std::uint32_t>(rng()));
    layout.layout_ms = random_float(rng);
    s.layout = layout;
  }
  if (rng() % 2) s.last_slice = LastSlice{MutationKind::Query, {1, 1, false}, {}, "banner"};
  return meta;
}

TEST(SharedUpdate, CountingARandomRecordGivesItsWrittenLength) {
  // The fixed seed gives the same records in each run of a build, so a failing round can be
  // repeated from its traced number.
  std::mt19937_64 rng(20261216);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const SharedWireMeta meta = random_meta(rng);
    const std::string text = shared_wire_meta_json(meta).value();
    ASSERT_TRUE(json::parse_value(text).has_value()) << text;
    const auto write = [&](json::JsonWriter& w) { return wire_write_shared_wire_meta(w, meta); };
    const auto counted = json::measure_json(std::numeric_limits<std::uint64_t>::max(), write);
    ASSERT_TRUE(counted.has_value());
    EXPECT_EQ(*counted, text.size());
    // A limit one byte short is the tightest one that must be refused: a text of 500 bytes fails
    // at 499, and the message names 499. The subtraction cannot wrap, as a JSON object takes at
    // least two bytes.
    const auto refused = json::measure_json(text.size() - 1, write);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message,
              "serialized value exceeds its " + std::to_string(text.size() - 1) + " byte limit");
  }
}

TEST(SliceTextCache, TheEdgeTextIsAlwaysTheTextOfTheEdgesAskedFor) {
  const auto written = [](const std::vector<ViewEdge>& edges) {
    json::StringSink sink;
    json::JsonWriter writer(sink);
    EXPECT_TRUE(wire_write_view_edges(writer, edges).has_value());
    return std::move(sink).take();
  };
  const std::vector<ViewEdge> first = {ViewEdge{4, 0, 1, "R", false},
                                       ViewEdge{std::nullopt, 1, 2, "M", true}};
  // second is as long as first and differs in one target slot, 3 instead of 1, so a lookup that
  // went by the number of edges would return the wrong text.
  std::vector<ViewEdge> second = first;
  second[0].target_slot = 3;
  // The order matters: first is asked for twice to cover a repeated lookup, then second comes in
  // between, and the return to first shows that no text of second is left over.
  const std::array<const std::vector<ViewEdge>*, 4> asked = {&first, &first, &second, &first};
  for (const std::vector<ViewEdge>* edges : asked) {
    const auto text = slice_text_cache_edges(*edges);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, written(*edges));
  }
  // The whole-slice lookup and the edge lookup keep one edge text between them.
  GraphSliceMeta slice;
  // The slice holds its own copy of second, so equal edges at another address must give the same
  // text.
  slice.edges = second;
  const SliceTexts texts = slice_text_cache_lookup(slice);
  ASSERT_NE(texts.edges, nullptr);
  EXPECT_EQ(*texts.edges, written(second));
  EXPECT_EQ(*slice_text_cache_edges(second), written(second));
  EXPECT_EQ(*slice_text_cache_edges(first), written(first));
}

}  // namespace
}  // namespace shared_update_tests
}  // namespace tarnel::visual
