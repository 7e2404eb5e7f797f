/*
 * Checks how the properties of a node type are counted, given a role and considered as a caption.
 * Tests that ask by type name go through stats(), which queries one small graph shared by them.
 * The caption rules are also tested without a graph, by handing made-up PropertyStat entries to
 * caption_candidate, so that limits such as 89 or 90 filled of 100 can be set directly. Sampling
 * starts above a ceiling of 200000 nodes, so that test fills a graph of its own.
 */
#include "visual-core/query/property_stats.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/storage/backend/backend_writes.h"
#include "engine/graph/storage/node_record.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::visual {
namespace property_stats_tests {
namespace {

using engine::Value;
using Properties = std::vector<std::pair<std::string, Value>>;

std::string named(std::string_view stem, int i) { return std::string(stem) + std::to_string(i); }

// Thing: 40 nodes with distinct ids and titles, weight (40 distinct floats), cat12 and cat33 texts
// (12 and 33 distinct values), one (a constant).
// Titled: 20 nodes, 19 distinct titles, a distinct name on each.
// Named: 10 untitled nodes, full_name and code distinct everywhere.
// Coded: 10 untitled nodes, code distinct everywhere.
// Two: 10 untitled nodes, name and label distinct everywhere.
// Long: 10 untitled nodes, name distinct everywhere but 50 characters long.
const engine::DirGraph& stats_graph() {
  // Built on first use and kept until the process ends; later calls return the same graph, so a
  // change to its nodes affects several tests at once.
  static const std::shared_ptr<engine::DirGraph> graph = [] {
    fixtures::ContainerDescription g;
    const auto add = [&g](const std::string& type, Value title, Properties properties) {
      // The id is the node's position in the whole graph, because the size is read before
      // push_back runs: Thing takes 0 to 39 and Titled 40 to 59.
      g.nodes.push_back(
          fixtures::ContainerNode{Value::int64(static_cast<std::int64_t>(g.nodes.size())),
                                  std::move(title), type, std::move(properties)});
    };
    for (int i = 0; i < 40; ++i) {
      add("Thing", Value::string(named("thing ", i)),
          {{"weight", Value::float64(i + 0.5)},
           {"cat12", Value::string(named("c", i % 12))},
           {"cat33", Value::string(named("c", i % 33))},
           {"one", Value::string("same")}});
    }
    for (int i = 0; i < 20; ++i) {
      // Leaving out one title gives 19 filled of 20, or 95 %, so the type has a gap but its titles
      // still serve as captions.
      add("Titled", i == 0 ? Value::null() : Value::string(named("t", i)),
          {{"name", Value::string(named("n", i))}});
    }
    for (int i = 0; i < 10; ++i) {
      add("Named", Value::null(),
          {{"full_name", Value::string(named("f", i))}, {"code", Value::string(named("k", i))}});
      add("Coded", Value::null(), {{"code", Value::string(named("k", i))}});
      add("Two", Value::null(),
          {{"name", Value::string(named("n", i))}, {"label", Value::string(named("l", i))}});
      // 48 fill characters plus two digits make 50, past the 40 characters a caption example may
      // have; the digits keep the names distinct, so length is what rules them out.
      add("Long", Value::null(),
          {{"name",
            Value::string(std::string(48, 'x') + (i < 10 ? "0" : "") + std::to_string(i))}});
    }
    auto loaded = engine::open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
    // EXPECT is used because the ASSERT macros return void and cannot stand in a lambda that
    // returns a value.
    EXPECT_TRUE(loaded.has_value());
    return loaded ? *loaded : nullptr;
  }();
  return *graph;
}

PropertyStatsResponse stats(std::string_view type) {
  auto response = query_property_stats(stats_graph(), type);
  // The streamed text is evaluated when the check fails, so error() is not called on a response
  // that holds a value.
  EXPECT_TRUE(response.has_value()) << core_error_display(response.error());
  return response ? std::move(*response) : PropertyStatsResponse{};
}

TEST(PropertyStats, GivesEachPropertyItsRole) {
  const PropertyStatsResponse r = stats("Thing");
  EXPECT_EQ(r.protocol_version, 10u);
  EXPECT_EQ(r.node_type, "Thing");
  EXPECT_EQ(r.node_count, 40u);
  EXPECT_FALSE(r.sampled);
  EXPECT_EQ(r.exact_scan_ceiling, 200000u);
  // Flattens each statistic to one line of name, value type, filled count, distinct count and
  // role, so that a mismatch in any of them shows in a single comparison.
  std::vector<std::string> lines;
  for (const PropertyStat& p : r.properties) {
    lines.push_back(p.name + " " + p.value_type + " " + std::to_string(p.non_null) + " " +
                    std::to_string(p.unique) + " " + std::string(property_role_name(p.role)));
  }
  // All six are filled on all 40 nodes, so the order is by name. Twelve distinct texts make a
  // category; 33 are too many and one constant is too few. The integer id is distinct everywhere
  // and is not offered as numeric, unlike the float weight.
  const std::vector<std::string> expected = {
      "cat12 String 40 12 categorical", "cat33 String 40 33 unsuitable",
      "id Int64 40 40 unsuitable",      "one String 40 1 unsuitable",
      "title String 40 40 unsuitable",  "weight Float64 40 40 numeric",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(r.numeric_candidates, std::vector<std::string>{"weight"});
  EXPECT_EQ(r.categorical_candidates, std::vector<std::string>{"cat12"});
  // The stored titles serve as captions.
  EXPECT_EQ(r.caption_candidate, std::nullopt);
  // Index 0 is cat12 because of the order checked above.
  const PropertyStat& cat12 = r.properties[0];
  ASSERT_EQ(cat12.values.size(), 12u);
  EXPECT_EQ(engine::json::to_json_text(cat12.values[0]), R"("c0")");
  ASSERT_TRUE(cat12.sample.has_value());
  EXPECT_EQ(engine::json::to_json_text(*cat12.sample), R"("c0")");
}

TEST(PropertyStats, ProposesACaptionOnlyWhenOneStandsOut) {
  struct Case {
    std::string type;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"Titled", std::nullopt},  // 95 % of the nodes carry distinct titles
      {"Named", "full_name"},    // preferred over code
      {"Coded", std::nullopt},   // code alone is never proposed
      {"Two", "label"},          // equally filled: first in byte order
      {"Long", std::nullopt},    // its example passes 40 characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(stats(c.type).caption_candidate, c.expected);
  }
}

TEST(PropertyStats, OrdersPropertiesByFillThenName) {
  const PropertyStatsResponse r = stats("Titled");
  std::vector<std::string> names;
  for (const PropertyStat& p : r.properties) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"id", "name", "title"}));
  // The first Titled node has no title, so one of the 20 is not counted.
  EXPECT_EQ(r.properties[2].non_null, 19u);
}

TEST(PropertyStats, AnUnknownTypeIsRefused) {
  const auto r = query_property_stats(stats_graph(), "Ghost");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), CoreErrorKind::Request);
  EXPECT_EQ(core_error_display(r.error()), "no node type named 'Ghost' in this graph");
}

// Calls the caption rule directly. The entries carry no sample value, so the limit on the
// example's length plays no part here.
TEST(PropertyStats, CaptionRulesOnStatistics) {
  const auto stat = [](std::string name, std::string type, std::uint32_t non_null,
                       std::uint32_t unique, bool approx) {
    PropertyStat p;
    p.name = std::move(name);
    p.value_type = std::move(type);
    p.non_null = non_null;
    p.unique = unique;
    p.approx = approx;
    return p;
  };
  struct Case {
    std::string name;
    std::vector<PropertyStat> properties;
    std::uint32_t node_count;
    std::optional<std::string> expected;
  };
  // A text qualifies when at least 90 % of the nodes have it and at least half of the filled
  // values are distinct: 45 of 90 passes, 44 of 90 does not. For approximate counts 32 distinct
  // values are enough, even among 250000. A title that qualifies suppresses any proposal; with 31
  // it does not, and name is proposed. In the last case caption comes first in byte order, yet
  // name wins with 100 filled against 95.
  const std::vector<Case> cases = {
      {"no nodes", {stat("name", "String", 0, 0, false)}, 0, std::nullopt},
      {"a sampled title with 32 distinct values",
       {stat("title", "String", 250000, 32, true), stat("name", "String", 250000, 32, true)},
       250000,
       std::nullopt},
      {"a sampled title with 31 distinct values",
       {stat("title", "String", 250000, 31, true), stat("name", "String", 250000, 32, true)},
       250000,
       "name"},
      {"too few filled", {stat("name", "String", 89, 89, false)}, 100, std::nullopt},
      {"exactly 90 %", {stat("name", "String", 90, 45, false)}, 100, "name"},
      {"not diverse", {stat("name", "String", 90, 44, false)}, 100, std::nullopt},
      {"not a text", {stat("name", "Int64", 100, 100, false)}, 100, std::nullopt},
      {"Utf8 counts as text", {stat("Label", "Utf8", 100, 100, false)}, 100, "Label"},
      {"more filled wins",
       {stat("name", "String", 100, 100, false), stat("caption", "String", 95, 95, false)},
       100,
       "name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(caption_candidate(c.properties, c.node_count), c.expected);
  }
}

TEST(PropertyStats, ALargeTypeIsSampled) {
  engine::DirGraph graph = engine::new_graph();
  const auto type_key = graph.interner.intern("Many");
  const auto size_key = graph.interner.intern("size");
  ASSERT_TRUE(type_key && size_key);
  auto nodes = std::make_shared<std::vector<std::uint32_t>>();
  // 250000 nodes exceed the exact scan ceiling of 200000. The size values repeat every 1000 nodes,
  // so each occurs 250 times.
  for (int i = 0; i < 250'000; ++i) {
    const auto node = engine::backend_add_node(
        graph.backend, engine::NodeRecord(Value::int64(i), Value::null(), *type_key,
                                          {{*size_key, Value::int64(i % 1000)}}));
    ASSERT_TRUE(node.has_value());
    nodes->push_back(*node);
  }
  // The nodes went straight into the backend, so their indices are entered here under the type
  // name for the query to find them.
  graph.type_index.live["Many"] = {std::move(nodes)};
  const auto r = query_property_stats(graph, "Many");
  ASSERT_TRUE(r.has_value()) << core_error_display(r.error());
  EXPECT_EQ(r->node_count, 250000u);
  EXPECT_TRUE(r->sampled);
  EXPECT_EQ(r->exact_scan_ceiling, 200000u);
  // The two are id and size; the title is null on every node and is not listed.
  ASSERT_EQ(r->properties.size(), 2u);
  for (const PropertyStat& p : r->properties) {
    EXPECT_TRUE(p.approx) << p.name;
    // Although the counts are approximate, they are on the scale of the whole type and not of the
    // part that was read.
    EXPECT_EQ(p.non_null, 250000u) << p.name;
  }
  EXPECT_EQ(r->numeric_candidates, std::vector<std::string>{"size"});
}

}  // namespace
}  // namespace property_stats_tests
}  // namespace tarnel::visual
