#include "engine/graph/io/container/topology_section.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/codec/compact_reader.h"
#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/container/payload_inflow.h"
#include "engine/graph/io/container/topology_records.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine {
namespace topology_section_tests {
namespace {

using fixtures::ContainerDescription;
using fixtures::ContainerEdge;
using fixtures::ContainerNode;

// Node slots with vacant ones among them, parallel edges between few nodes, self-loops and
// vacant edge slots; no column sections, so the records stay as decoded.
ContainerDescription random_topology(std::mt19937& random) {
  ContainerDescription g;
  const std::uint32_t slots = random() % 30;
  std::vector<std::uint32_t> live;
  for (std::uint32_t n = 0; n < slots; ++n) {
    if (random() % 4 == 0) {
      g.nodes.emplace_back();
      continue;
    }
    live.push_back(n);
    g.nodes.push_back(ContainerNode{Value::int64(n),
                                    Value::string("t" + std::to_string(n)),
                                    random() % 2 == 0 ? "Person" : "City",
                                    {}});
  }
  const std::uint32_t edges = random() % 80;
  for (std::uint32_t e = 0; e < edges; ++e) {
    if (live.empty() || random() % 5 == 0) {
      g.edges.emplace_back();
      continue;
    }
    const std::uint32_t source = live[random() % live.size()];
    const std::uint32_t target = random() % 4 == 0 ? source : live[random() % live.size()];
    g.edges.push_back(ContainerEdge{source, target, random() % 2 == 0 ? "KNOWS" : "LIKES", {}});
  }
  return g;
}

// What inserting the description's slots one by one gives: every node slot in order (vacant
// ones as placeholders), every edge slot in order (vacant ones as placeholder edges), then the
// vacant edges and the vacant nodes removed in ascending order.
StableGraph inserted_one_by_one(const ContainerDescription& d) {
  StableGraph g;
  for (const auto& node : d.nodes) {
    NodeRecord record;
    if (node) record.node_type = InternedKey::of(node->type);
    g.add_node(std::move(record));
  }
  const bool anchor = d.nodes.empty() && !d.edges.empty();
  if (anchor) g.add_node(NodeRecord{});
  for (const auto& edge : d.edges) {
    EdgeRecord record;
    if (edge) record.connection_type = InternedKey::of(edge->type);
    EXPECT_TRUE(g.add_edge(edge ? edge->source : 0, edge ? edge->target : 0, std::move(record)));
  }
  for (std::uint32_t e = 0; e < d.edges.size(); ++e) {
    if (!d.edges[e]) g.remove_edge(e);
  }
  for (std::uint32_t n = 0; n < d.nodes.size(); ++n) {
    if (!d.nodes[n]) g.remove_node(n);
  }
  if (anchor) g.remove_node(0);
  return g;
}

std::string lists(const StableGraph& g, std::uint32_t n, Direction d) {
  std::string out;
  for (auto e = g.first_edge(n, d); e != kNoIndex; e = g.next_edge(e, d)) {
    out += " " + std::to_string(e);
  }
  return out;
}

// Slots, types, lists and both free lists (read by filling a copy until the arrays grow).
std::string describe(const StableGraph& g) {
  std::string out =
      "bounds " + std::to_string(g.node_bound()) + "/" + std::to_string(g.edge_bound()) + "\n";
  for (std::uint32_t n = 0; n < g.node_bound(); ++n) {
    const NodeRecord* record = g.node_weight(n);
    if (record == nullptr) continue;
    out += "node " + std::to_string(n) + " type " + std::to_string(record->node_type.value()) +
           " out" + lists(g, n, Direction::Outgoing) + " in" + lists(g, n, Direction::Incoming) +
           "\n";
  }
  for (std::uint32_t e = 0; e < g.edge_bound(); ++e) {
    const auto ends = g.edge_endpoints(e);
    if (!ends) continue;
    out += "edge " + std::to_string(e) + " " + std::to_string(ends->first) + "->" +
           std::to_string(ends->second) + " type " +
           std::to_string(g.edge_weight(e)->connection_type.value()) + "\n";
  }
  StableGraph filled = g;
  out += "free nodes";
  std::uint32_t n = 0;
  while ((n = filled.add_node(NodeRecord{})) < g.node_bound()) out += " " + std::to_string(n);
  out += "\nfree edges";
  std::optional<std::uint32_t> e;
  while ((e = filled.add_edge(n, n, EdgeRecord{})) && *e < g.edge_bound()) {
    out += " " + std::to_string(*e);
  }
  return out + "\n";
}

TEST(TopologySection, DecodesTheSlotsOneByOneInsertionWouldBuild) {
  std::mt19937 random(34);
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const ContainerDescription description = random_topology(random);
    const std::string file = fixtures::write_container(description);
    auto loaded = open_graph_bytes(
        std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), {});
    ASSERT_TRUE(loaded) << loaded.error().message;
    const auto* memory = std::get_if<MemoryGraphHandle>(&(*loaded)->backend.handle);
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(describe((*memory)->graph), describe(inserted_one_by_one(description)));
  }
}

// The slots a topology payload decodes to with `hints`, its names interned into `names`.
StableGraph decoded(const std::string& payload, StringInterner& names,
                    const TopologyDecodeHints& hints = {}) {
  ActiveInternerScope scope(names);
  codec::CompactReader reader(std::string_view{payload});
  auto graph = decode_topology_compact(reader, hints);
  EXPECT_TRUE(graph);
  EXPECT_TRUE(reader.at_end());
  return graph ? std::move(*graph) : StableGraph{};
}

std::string show(const Value& v) { return format_value(v, "%Y-%m-%d"); }

// A node's id, title and own properties (sorted) as one text.
std::string own_parts(const StableGraph& g, std::uint32_t n) {
  const NodeRecord* record = g.node_weight(n);
  if (record == nullptr) return "vacant";
  std::string out = show(record->id()) + " " + show(record->title());
  const OwnProperties* own = record->own_properties();
  if (own == nullptr) return out + " columnar";
  std::vector<std::string> properties;
  for (const auto& [key, value] : *own) {
    properties.push_back(std::to_string(key.value()) + "=" + show(value));
  }
  std::sort(properties.begin(), properties.end());
  for (const auto& p : properties) out += " " + p;
  return out;
}

TEST(TopologySection, NodesOfColumnTypesKeepNoPartsOfTheirOwnButEveryNameIsInterned) {
  ContainerDescription d;
  d.nodes.push_back(ContainerNode{
      Value::int64(1), Value::string("Ann"), "Person", {{"nickname", Value::string("A")}}});
  d.nodes.push_back(ContainerNode{
      Value::string("c1"), Value::string("Paris"), "City", {{"population", Value::int64(9)}}});
  d.nodes.emplace_back();
  d.nodes.push_back(ContainerNode{Value::int64(2), Value::string("Bob"), "Person", {}});
  d.edges.push_back(ContainerEdge{0, 1, "LIVES_IN", {{"since", Value::int64(2020)}}});
  d.edges.push_back(ContainerEdge{3, 0, "KNOWS", {}});
  const std::string payload = fixtures::topology_payload(d);

  StringInterner plain_names;
  const StableGraph plain = decoded(payload, plain_names);
  const InternedKey person = InternedKey::of("Person");
  StringInterner hinted_names;
  const StableGraph hinted =
      decoded(payload, hinted_names, TopologyDecodeHints{std::span(&person, 1), {}});

  EXPECT_EQ(describe(hinted), describe(plain));
  const std::string population = std::to_string(InternedKey::of("population").value());
  const std::string nickname = std::to_string(InternedKey::of("nickname").value());
  struct Case {
    const char* name;
    std::uint32_t node;
    std::string plain;
    std::string hinted;
  };
  const Case cases[] = {
      {"a person with a property", 0, "1 \"Ann\" " + nickname + "=\"A\"", "NULL NULL"},
      {"a city keeps its parts", 1, "\"c1\" \"Paris\" " + population + "=9",
       "\"c1\" \"Paris\" " + population + "=9"},
      {"a vacant slot", 2, "vacant", "vacant"},
      {"a person without properties", 3, "2 \"Bob\"", "NULL NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(own_parts(plain, c.node), c.plain);
    EXPECT_EQ(own_parts(hinted, c.node), c.hinted);
  }
  for (const char* name :
       {"Person", "City", "nickname", "population", "LIVES_IN", "KNOWS", "since"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(hinted_names.contains(InternedKey::of(name)));
  }
  EXPECT_EQ(hinted_names.size(), plain_names.size());
}

// The decoder checks a name's text once and then compares repeats against it; a name that is not
// UTF-8 is refused wherever it stands, also after a valid name of the same length and first and
// last bytes.
TEST(TopologySection, RefusesANameThatIsNotUtf8) {
  const std::string valid = "x\xC3\xA9";    // "xé"
  const std::string invalid = "x\xA9\xA9";  // a stray continuation byte
  struct Case {
    const char* name;
    std::vector<std::string> edge_types;
    bool ok;
  };
  const Case cases[] = {
      {"valid, repeated", {valid, valid, valid}, true},
      {"invalid first", {invalid, valid}, false},
      {"invalid after a valid look-alike", {valid, valid, invalid}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContainerDescription d;
    d.nodes.push_back(ContainerNode{Value::int64(1), Value::string("a"), "Person", {}});
    for (const std::string& type : c.edge_types) d.edges.push_back(ContainerEdge{0, 0, type, {}});
    const std::string payload = fixtures::topology_payload(d);
    StringInterner names;
    ActiveInternerScope scope(names);
    codec::CompactReader reader(std::string_view{payload});
    const auto graph = decode_topology_compact(reader, {});
    ASSERT_EQ(graph.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(graph->edge_count(), c.edge_types.size());
      EXPECT_EQ(graph->edge_weight(0)->connection_type, InternedKey::of(valid));
    } else {
      EXPECT_EQ(graph.error().kind, codec::CompactDecodeErrorKind::BadUtf8);
    }
  }
}

TEST(TopologySection, GivesBackTheReadPagesOfASpentPayloadAndDecodesTheSame) {
  // Edges carrying a 512 KiB text each, so that the payload runs past a release stride.
  constexpr std::uint32_t kEdges = 40;
  constexpr std::size_t kText = std::size_t{512} << 10;
  ContainerDescription d;
  d.nodes.push_back(ContainerNode{Value::int64(1), Value::string("a"), "Person", {}});
  d.nodes.push_back(ContainerNode{Value::int64(2), Value::string("b"), "Person", {}});
  for (std::uint32_t e = 0; e < kEdges; ++e) {
    const std::string text(kText, static_cast<char>('a' + e % 26));
    d.edges.push_back(ContainerEdge{
        e % 2, 1 - e % 2, e % 3 == 0 ? "KNOWS" : "LIKES", {{"text", Value::string(text)}}});
  }
  std::string payload = fixtures::topology_payload(d);
  ASSERT_GT(payload.size(), kEdges * kText);
  StringInterner reference_names;
  const StableGraph reference = decoded(payload, reference_names);

  StringInterner names;
  const auto bytes =
      std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
  const StableGraph spent = decoded(payload, names, TopologyDecodeHints{{}, bytes});
  EXPECT_EQ(describe(spent), describe(reference));
  for (std::uint32_t e = 0; e < kEdges; ++e) {
    SCOPED_TRACE("edge " + std::to_string(e));
    const EdgeRecord* record = spent.edge_weight(e);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->properties.size(), 1u);
    const Value& text = record->properties[0].second;
    ASSERT_EQ(text.kind(), ValueKind::String);
    EXPECT_EQ(text.as_string().size(), kText);
    EXPECT_EQ(text.as_string().front(), static_cast<char>('a' + e % 26));
    EXPECT_EQ(text.as_string().back(), static_cast<char>('a' + e % 26));
  }
  // The text of the first edges has been read over and given back: it reads as zeros now.
  EXPECT_EQ(payload[kText / 2], '\0');
  EXPECT_EQ(payload[kText * 8], '\0');
}

// A property value of every sort the decoder meets: the common scalars and a few that nest.
Value sample_value(std::mt19937& random) {
  switch (random() % 9) {
    case 0:
      return Value::int64(static_cast<std::int64_t>(random()) - (1 << 30));
    case 1:
      return Value::float64(static_cast<double>(random() % 1000) / 8.0);
    case 2:
      return Value::string(std::string(random() % 40, static_cast<char>('a' + random() % 26)));
    case 3:
      return Value::boolean(random() % 2 == 0);
    case 4:
      return Value::null();
    case 5:
      return Value::unique_id(random() % 100);
    case 6:
      return Value::list({Value::int64(1), Value::string("two")});
    case 7:
      return Value::date_time(Date{static_cast<std::int32_t>(random() % 20000)});
    default:
      return Value::point(1.5, -2.25);
  }
}

// Many slots with properties of every sort on nodes and edges, vacant slots among them, and
// names met first late in the stream.
ContainerDescription varied_topology(std::mt19937& random, std::uint32_t node_slots,
                                     std::uint32_t edge_slots) {
  ContainerDescription g;
  std::vector<std::uint32_t> live;
  const char* types[] = {"Person", "City", "Company"};
  for (std::uint32_t n = 0; n < node_slots; ++n) {
    if (random() % 5 == 0) {
      g.nodes.emplace_back();
      continue;
    }
    live.push_back(n);
    ContainerNode node{
        sample_value(random), Value::string("t" + std::to_string(n)), types[random() % 3], {}};
    for (std::uint32_t p = random() % 3; p > 0; --p) {
      node.properties.emplace_back("p" + std::to_string(random() % (n + 2)), sample_value(random));
    }
    g.nodes.push_back(std::move(node));
  }
  for (std::uint32_t e = 0; e < edge_slots; ++e) {
    if (live.empty() || random() % 6 == 0) {
      g.edges.emplace_back();
      continue;
    }
    ContainerEdge edge{live[random() % live.size()],
                       live[random() % live.size()],
                       "R" + std::to_string(random() % (e / 8 + 1)),
                       {}};
    for (std::uint32_t p = random() % 3; p > 0; --p) {
      edge.properties.emplace_back("q" + std::to_string(random() % 5), sample_value(random));
    }
    g.edges.push_back(std::move(edge));
  }
  return g;
}

// Everything a decode leaves: the slots, every node's own parts, every edge's properties and
// the interner's names in the order they were interned.
std::string everything(const StableGraph& g, const StringInterner& names) {
  std::string out = describe(g);
  for (std::uint32_t n = 0; n < g.node_bound(); ++n) out += own_parts(g, n) + "\n";
  for (std::uint32_t e = 0; e < g.edge_bound(); ++e) {
    const EdgeRecord* record = g.edge_weight(e);
    if (record == nullptr) continue;
    out += "edge " + std::to_string(e);
    for (const auto& [key, value] : record->properties) {
      out += " " + std::to_string(key.value()) + "=" + show(value);
    }
    out += "\n";
  }
  names.for_each([&](InternedKey, std::string_view text) { out += std::string(text) + ","; });
  return out;
}

TEST(TopologySection, DecodesSideBySideWhatTheCallingThreadDecodes) {
  std::mt19937 random(71);
  const InternedKey person = InternedKey::of("Person");
  for (int round = 0; round < 12; ++round) {
    const auto d = varied_topology(random, 1 + random() % 200, random() % 600);
    const std::string payload = fixtures::topology_payload(d);
    for (const bool columns : {false, true}) {
      const std::span<const InternedKey> column_types =
          columns ? std::span(&person, 1) : std::span<const InternedKey>{};
      StringInterner reference_names;
      const StableGraph reference =
          decoded(payload, reference_names, TopologyDecodeHints{column_types, {}});
      const std::string expected = everything(reference, reference_names);
      // Node runs as long as the edge slots' runs (0), or of a length of their own.
      for (const auto& [items, node_items] : {std::pair<std::size_t, std::size_t>{1, 0},
                                              {2, 0},
                                              {7, 0},
                                              {64, 0},
                                              {64, 5},
                                              {3, 100}}) {
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(items) + "/" +
                     std::to_string(node_items) + " records a run" +
                     (columns ? ", person columns" : ""));
        StringInterner names;
        ActiveInternerScope scope(names);
        codec::CompactReader reader(std::string_view{payload});
        auto graph = decode_topology_side_by_side(reader, TopologyDecodeHints{column_types, {}},
                                                  items, node_items)
                         .graph;
        // One run does not go side by side.
        const auto live = static_cast<std::size_t>(
            std::count_if(d.nodes.begin(), d.nodes.end(), [](const auto& n) { return n; }));
        const std::size_t node_run = node_items == 0 ? items : node_items;
        if ((live + node_run - 1) / node_run + (d.edges.size() + items - 1) / items < 2) {
          EXPECT_FALSE(graph);
          continue;
        }
        ASSERT_TRUE(graph);
        EXPECT_TRUE(reader.at_end());
        EXPECT_EQ(everything(*graph, names), expected);
      }
    }
  }
}

// Copies `payload` into `buffer` in pieces of a few bytes, publishing each, then closes the
// inflow as `sound` says: a reader that read past the bytes published would meet zeros.
std::thread trickle(const std::string& payload, std::vector<std::uint8_t>& buffer,
                    PayloadInflow& inflow, std::uint32_t seed, bool sound) {
  return std::thread([&payload, &buffer, &inflow, seed, sound] {
    std::mt19937 random(seed);
    for (std::size_t at = 0; at < payload.size();) {
      const std::size_t n = std::min<std::size_t>(1 + random() % 97, payload.size() - at);
      std::memcpy(buffer.data() + at, payload.data() + at, n);
      at += n;
      inflow.publish(at);
      if (random() % 8 == 0) std::this_thread::yield();
    }
    inflow.close(sound);
  });
}

TEST(TopologySection, DecodesWhileItsPayloadComesInWhatTheCallingThreadDecodes) {
  std::mt19937 random(29);
  const InternedKey person = InternedKey::of("Person");
  for (int round = 0; round < 8; ++round) {
    const auto d = varied_topology(random, 2 + random() % 200, 2 + random() % 600);
    const std::string payload = fixtures::topology_payload(d);
    const bool columns = round % 2 == 1;
    const std::span<const InternedKey> column_types =
        columns ? std::span(&person, 1) : std::span<const InternedKey>{};
    StringInterner reference_names;
    const StableGraph reference =
        decoded(payload, reference_names, TopologyDecodeHints{column_types, {}});
    const std::string expected = everything(reference, reference_names);
    for (const auto& [items, node_items] :
         {std::pair<std::size_t, std::size_t>{1, 0}, {5, 0}, {64, 0}, {64, 3}, {2, 50}}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(items) + "/" +
                   std::to_string(node_items) + " records a run");
      std::vector<std::uint8_t> buffer(payload.size(), 0);
      PayloadInflow inflow(buffer, 0);
      std::thread producer = trickle(payload, buffer, inflow, random(), true);
      StringInterner names;
      ActiveInternerScope scope(names);
      int spent = 0;
      auto graph = decode_topology_inflow(
                       inflow, column_types, items, [&] { ++spent; }, node_items)
                       .graph;
      producer.join();
      ASSERT_TRUE(graph);
      EXPECT_EQ(spent, 1);
      EXPECT_EQ(everything(*graph, names), expected);
    }
  }
}

// A payload the topology does not fill exactly, or whose stream turns out unsound once all of it
// is in, gives nothing and interns nothing.
TEST(TopologySection, ADecodeFollowingAPayloadGivesNothingForATailOrAnUnsoundStream) {
  std::mt19937 random(8);
  const auto d = varied_topology(random, 40, 300);
  const std::string good = fixtures::topology_payload(d);
  struct Case {
    const char* name;
    std::string payload;
    bool sound;
  };
  const Case cases[] = {
      {"a byte past the topology", good + '\0', true},
      {"cut short", good.substr(0, good.size() - 2), true},
      {"an unsound stream", good, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> buffer(c.payload.size(), 0);
    PayloadInflow inflow(buffer, 0);
    std::thread producer = trickle(c.payload, buffer, inflow, 3, c.sound);
    StringInterner names;
    ActiveInternerScope scope(names);
    bool spent = false;
    const auto side = decode_topology_inflow(inflow, {}, 16, [&] { spent = true; });
    producer.join();
    EXPECT_FALSE(side.graph);
    EXPECT_FALSE(spent);
    EXPECT_EQ(names.size(), 0u);
  }
}

// A record the walk refuses ends the decode there: it does not wait for the rest of the stream,
// which here comes only once the decode has returned (or after a minute at most).
TEST(TopologySection, ADecodeFollowingAPayloadStopsAtARefusedRecordWithoutWaitingForTheRest) {
  std::mt19937 random(12);
  const auto d = varied_topology(random, 20, 100);
  std::string payload = fixtures::topology_payload(d);
  ASSERT_LT(d.nodes.size(), 128u);  // the node count is one byte, the first id's kind follows
  payload[1] = '\x7E';
  std::vector<std::uint8_t> buffer(payload.size(), 0);
  std::memcpy(buffer.data(), payload.data(), payload.size());
  PayloadInflow inflow(buffer, 0);
  std::promise<void> returned;
  bool closed_first = false;
  std::thread producer([&] {
    inflow.publish(payload.size() / 2);
    closed_first =
        returned.get_future().wait_for(std::chrono::minutes(1)) == std::future_status::timeout;
    inflow.publish(payload.size());
    inflow.close(true);
  });
  StringInterner names;
  ActiveInternerScope scope(names);
  const auto side = decode_topology_inflow(inflow, {}, 4);
  returned.set_value();
  producer.join();
  EXPECT_FALSE(side.graph);
  EXPECT_FALSE(closed_first);
  EXPECT_EQ(names.size(), 0u);
}

// A payload whose fault lies in a late run: the side-by-side decode gives up with the reader
// where it was and nothing interned, for the decode on the calling thread to meet the fault.
TEST(TopologySection, ASideBySideDecodeGivesUpOnAFaultWhereverItLies) {
  std::mt19937 random(5);
  const auto d = varied_topology(random, 60, 200);
  const std::string good = fixtures::topology_payload(d);
  std::string bad_name = good;
  // Edge type names grow with the slot: the last one named is met late. Break its text.
  const auto at = bad_name.rfind("R2");
  ASSERT_NE(at, std::string::npos);
  bad_name[at + 1] = '\xA9';
  struct Case {
    const char* name;
    std::string payload;
  };
  const Case cases[] = {
      {"a name that is not UTF-8", bad_name},
      {"cut short", good.substr(0, good.size() - 3)},
      {"cut in the nodes", good.substr(0, good.size() / 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t items : {1, 3, 50}) {
      SCOPED_TRACE(std::to_string(items) + " records a run");
      StringInterner names;
      ActiveInternerScope scope(names);
      codec::CompactReader reader(std::string_view{c.payload});
      const auto side = decode_topology_side_by_side(reader, {}, items);
      EXPECT_FALSE(side.graph);
      EXPECT_FALSE(side.spent);
      EXPECT_EQ(reader.position(), 0u);
      EXPECT_EQ(names.size(), 0u);
    }
  }
}

}  // namespace
}  // namespace topology_section_tests
}  // namespace tarnel::engine
