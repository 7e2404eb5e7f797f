/*
 * Checks which record values fit the preview limits, what replaces those that do not, and how
 * those that do are rewritten as plain maps. The limit tests go through check, which returns both
 * the reason and the units left over. The placeholder test hands preview_pair a reason from its
 * table, so the texts are tested apart from the limits. The rewriting test chains preview_check,
 * preview_value and cell_from_value and compares the resulting JSON. The builders use fixed ids,
 * which the expected JSON repeats.
 */
#include "visual-core/query_cells/record_preview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/writer.h"
#include "visual-core/protocol/wire_values.h"
#include "visual-core/query_cells/bounded_cell.h"

namespace tarnel::visual {
namespace record_preview_tests {
namespace {

using engine::Value;

// Each item costs 32 units on top of the list's own 32, so ints(64) costs 2080 and stays far below
// a budget of 4096; with small integers it is the entry count that refuses a list, not the budget.
Value ints(std::size_t n) {
  std::vector<Value> items;
  for (std::size_t i = 0; i < n; ++i) items.push_back(Value::int64(static_cast<std::int64_t>(i)));
  return Value::list(std::move(items));
}

Value map_of(std::vector<engine::PropEntry> entries) {
  return Value::map(engine::prop_map_from_pairs(std::move(entries)));
}

// With the outermost list at depth 0, the innermost value sits at depth levels: 8 levels put it at
// the deepest allowed depth and 9 put it one too deep. Zero levels give the innermost value back
// as it is.
Value nested_lists(int levels, Value innermost) {
  Value v = std::move(innermost);
  for (int i = 0; i < levels; ++i) v = Value::list({std::move(v)});
  return v;
}

// The id is 1 for each node built here, so a path that needs distinct nodes has to set the others
// afterwards.
engine::NodeValue node_of(std::vector<std::string> labels,
                          std::vector<engine::PropEntry> properties = {}) {
  engine::NodeValue node;
  node.id = 1;
  node.labels = std::move(labels);
  node.properties = engine::prop_map_from_pairs(std::move(properties));
  return node;
}

// Goes from node 1 to node 3 under id 2. The three numbers differ, so a mix-up of id, start and
// end shows in the expected JSON.
engine::RelValue rel_of(std::string type, std::vector<engine::PropEntry> properties = {}) {
  engine::RelValue rel;
  rel.id = 2;
  rel.start_id = 1;
  rel.end_id = 3;
  rel.rel_type = std::move(type);
  rel.properties = engine::prop_map_from_pairs(std::move(properties));
  return rel;
}

// The names p0, p1 and so on are distinct, so n pairs give n properties and a map of 65 is
// reported as "65 fields".
std::vector<engine::PropEntry> numbered_properties(std::size_t n) {
  std::vector<engine::PropEntry> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({"p" + std::to_string(i), Value::int64(1)});
  return out;
}

// The units left are kept on failure too, because they show how much was spent before the check
// stopped.
struct Outcome {
  std::optional<std::string> reason;
  std::uint32_t left = 0;
};

// The budget is taken by value: preview_check counts this copy down, so each call starts from the
// full amount and the remainder comes back in left.
Outcome check(const Value& value, std::uint32_t depth = 0, std::uint32_t budget = 4096) {
  const auto reason = preview_check(value, depth, budget);
  return {reason ? std::optional<std::string>(*reason) : std::nullopt, budget};
}

// The expected sums spell out the price list: 32 for a value, 96 more for a node, 128 more for a
// relationship, and for a text its counted bytes plus two.
TEST(PreviewCheck, FitsAndSpendsTheUnitsOfEachKind) {
  engine::PathValue path;
  path.nodes = {node_of({"A"})};
  path.rels = {rel_of("R")};
  struct Case {
    std::string name;
    Value value;
    // Written as a sum so that each term matches a part of the value. For the node, 32 + 96 is the
    // value and its entity, 3 and 4 are the labels A and Bc, 3 is the name p and 32 its integer,
    // 170 in all.
    std::uint32_t spent;
  };
  // A newline is charged six units like any control byte here, although JSON can write it in two.
  // The path pays 32 once for itself, then 96 + 3 for its node and 128 + 3 for its relationship,
  // 262 in all.
  const std::vector<Case> cases = {
      {"integer", Value::int64(5), 32},
      {"null", Value::null(), 32},
      {"node reference", Value::node_ref(4), 32},
      {"64 integers", ints(64), 32 + 64 * 32},
      {"4000 ordinary bytes", Value::string(std::string(4000, 'a')), 32 + 4002},
      {"quote and backslash count two", Value::string("\"\\"), 32 + 4 + 2},
      {"a control byte counts six", Value::string("\x01\n"), 32 + 12 + 2},
      {"non-ASCII bytes count one each", Value::string("\xc3\xa6"), 32 + 2 + 2},
      {"map keys are texts", map_of({{"k", Value::int64(1)}}), 32 + 3 + 32},
      {"node", Value::node(node_of({"A", "Bc"}, {{"p", Value::int64(1)}})),
       32 + 96 + 3 + 4 + 3 + 32},
      {"relationship", Value::relationship(rel_of("R", {{"w", Value::float64(0.5)}})),
       32 + 128 + 3 + 3 + 32},
      {"path entities cost no value units", Value::path(path), 32 + 96 + 3 + 128 + 3},
      {"eight nested lists", nested_lists(8, Value::int64(1)), 9 * 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = check(c.value);
    EXPECT_EQ(o.reason, std::nullopt);
    EXPECT_EQ(o.left, 4096 - c.spent);
  }
}

// Most values break one limit while staying within the others, so the reason shows which rule
// fired.
TEST(PreviewCheck, NamesTheFirstLimitBroken) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Eighty labels of one byte cost only 80 * 3 = 240 units, so the label count must refuse them
  // and not the budget.
  std::vector<std::string> labels(80, "L");
  engine::PathValue long_path;
  // Neither 40 nodes nor 39 relationships pass 64 alone; the path is refused because the two are
  // counted together as 79.
  for (int i = 0; i < 40; ++i) long_path.nodes.push_back(node_of({"N"}));
  for (int i = 0; i < 39; ++i) long_path.rels.push_back(rel_of("R"));
  engine::PathValue path_with_wide_node;
  // One node keeps the path within its own entity limit, so the reason has to come from the node
  // inside it.
  path_with_wide_node.nodes = {node_of(labels)};
  struct Case {
    std::string name;
    Value value;
    std::string reason;
  };
  // A 4000-byte text fits as a plain string at 4034 units, but not inside an entity: as a node's
  // label it brings the total to 32 + 96 + 4002 = 4130, and as a relationship type to 32 + 128 +
  // 4002 = 4162. The 2100 quotation marks count double and reach 4200 before the other costs.
  const std::vector<Case> cases = {
      {"65 integers", ints(65), "collection exceeds 64 preview entries"},
      {"65 map entries", Value::map(engine::prop_map_from_pairs(numbered_properties(65))),
       "collection exceeds 64 preview entries"},
      {"2100 quotation marks", Value::string(std::string(2100, '"')),
       "cell exceeds 4096 byte preview budget"},
      {"a node with 80 labels", Value::node(node_of(labels)), "node exceeds 64 preview labels"},
      {"a path node with 80 labels", Value::path(path_with_wide_node),
       "node exceeds 64 preview labels"},
      {"a node with 65 properties", Value::node(node_of({"A"}, numbered_properties(65))),
       "record exceeds 64 preview fields"},
      {"a relationship with 65 properties",
       Value::relationship(rel_of("R", numbered_properties(65))),
       "record exceeds 64 preview fields"},
      {"40 nodes and 39 relationships", Value::path(long_path), "path exceeds 64 preview entities"},
      {"infinite float", Value::float64(inf), "non-finite value"},
      {"NaN longitude", Value::point(1.0, nan), "non-finite value"},
      {"NaN in a list in a map", map_of({{"k", Value::list({Value::float64(nan)})}}),
       "non-finite value"},
      {"nine nested lists", nested_lists(9, Value::int64(1)), "cell exceeds depth 8"},
      {"a long node property name",
       Value::node(node_of({"A"}, {{std::string(4000, 'n'), Value::int64(1)}})),
       "cell exceeds 4096 byte preview budget"},
      {"a long label", Value::node(node_of({std::string(4000, 'x')})),
       "cell exceeds 4096 byte preview budget"},
      {"a long relationship type", Value::relationship(rel_of(std::string(4000, 'x'))),
       "cell exceeds 4096 byte preview budget"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.value).reason, c.reason);
  }
}

// The list pays its own 32 units, then its length is compared with 64 before an item is visited.
// Checking items first would cost 32 + 3 + 32 = 67 units per map and leave less than the expected
// 4064.
TEST(PreviewCheck, ASizeFailureSpendsNothingOnTheItems) {
  std::vector<Value> small_maps(200, map_of({{"a", Value::int64(1)}}));
  const Outcome o = check(Value::list(std::move(small_maps)));
  EXPECT_EQ(o.reason, "collection exceeds 64 preview entries");
  EXPECT_EQ(o.left, 4096u - 32u);
}

// Each limit is tried on both sides of its edge; a budget may be used down to exactly zero.
TEST(PreviewCheck, BudgetAndDepthLimitsAtTheirEdges) {
  // No labels and no properties leave just 32 + 96 = 128 units.
  const Value node = Value::node(node_of({}));
  // An empty type still costs the two units of an empty text, which gives 32 + 128 + 2 = 162.
  const Value rel = Value::relationship(rel_of(""));
  // The property value is checked one level below its node, so a node at depth 7 passes with the
  // value at 8, while a node at depth 8 pushes it to 9.
  const Value deep_property = Value::node(node_of({}, {{"p", Value::int64(1)}}));
  struct Case {
    std::string name;
    Value value;
    std::uint32_t depth;
    std::uint32_t budget;
    std::optional<std::string> reason;
  };
  // The case at depth 9 has a budget of 0 and so breaks both limits; the expected reason fixes
  // that depth is tested first.
  const std::vector<Case> cases = {
      {"exactly 32 units", Value::int64(1), 0, 32, std::nullopt},
      {"31 units", Value::int64(1), 0, 31, "cell exceeds 4096 byte preview budget"},
      {"a text that just fits", Value::string("ab"), 0, 36, std::nullopt},
      {"a text one unit short", Value::string("ab"), 0, 35,
       "cell exceeds 4096 byte preview budget"},
      {"a node's 96 units", node, 0, 128, std::nullopt},
      {"a node one unit short", node, 0, 127, "cell exceeds 4096 byte preview budget"},
      {"a relationship's 128 units and its empty type", rel, 0, 162, std::nullopt},
      {"a relationship one unit short", rel, 0, 161, "cell exceeds 4096 byte preview budget"},
      {"depth 8 fits", Value::int64(1), 8, 4096, std::nullopt},
      {"depth 9 fails before the budget", Value::int64(1), 9, 0, "cell exceeds depth 8"},
      {"a property one deeper than its node", deep_property, 7, 4096, std::nullopt},
      {"a property at depth 9", deep_property, 8, 4096, "cell exceeds depth 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.value, c.depth, c.budget).reason, c.reason);
  }
}

std::string json_of(const RecordCell& cell) {
  return engine::json::write_compact(
      [&](engine::json::JsonWriter& w) { return wire_write_record_cell(w, cell); });
}

// The preview text depends on the kind of value, and the reason is passed through as given. That
// is why a one-node path and a single integer can appear here with reasons they would not earn
// themselves.
TEST(PreviewPair, BuildsTheCellAndItsDataEntry) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::string long_text;
  for (int i = 0; i < 3000; ++i) long_text += "\xe2\x82\xac";  // three bytes each
  std::string long_text_preview;
  // The preview keeps 256 characters, here 768 bytes. A cut at 256 bytes would split a character,
  // since 256 is not a multiple of three.
  for (int i = 0; i < 256; ++i) long_text_preview += "\xe2\x82\xac";
  engine::PathValue path;
  path.nodes = {node_of({"A"})};
  struct Case {
    std::string name;
    Value value;
    std::string reason;
    std::string data;
  };
  const std::vector<Case> cases = {
      {"65 integers", ints(65), "collection exceeds 64 preview entries",
       R"({"preview":"65 items","reason":"collection exceeds 64 preview entries","state":"truncated"})"},
      {"a node", Value::node(node_of(std::vector<std::string>(80, "L"))),
       "node exceeds 64 preview labels",
       R"({"preview":"node record; inspect source fields through its row reference","reason":"node exceeds 64 preview labels","state":"truncated"})"},
      {"a relationship", Value::relationship(rel_of("R", numbered_properties(65))),
       "record exceeds 64 preview fields",
       R"({"preview":"relationship record","reason":"record exceeds 64 preview fields","state":"truncated"})"},
      {"a path", Value::path(path), "path exceeds 64 preview entities",
       R"({"preview":"path record","reason":"path exceeds 64 preview entities","state":"truncated"})"},
      {"a map", Value::map(engine::prop_map_from_pairs(numbered_properties(65))),
       "collection exceeds 64 preview entries",
       R"({"preview":"65 fields","reason":"collection exceeds 64 preview entries","state":"truncated"})"},
      {"a long text", Value::string(long_text), "cell exceeds 4096 byte preview budget",
       R"({"preview":")" + long_text_preview +
           R"(","reason":"cell exceeds 4096 byte preview budget","state":"truncated"})"},
      {"any other kind", Value::int64(1), "serialized cell exceeds 4096 bytes",
       R"({"preview":"value omitted","reason":"serialized cell exceeds 4096 bytes","state":"truncated"})"},
      {"a non-finite number", map_of({{"k", Value::list({Value::float64(nan)})}}),
       "non-finite value", R"({"reason":"non-finite value","state":"unavailable"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PreviewPair pair = preview_pair(c.value, c.reason);
    EXPECT_EQ(engine::json::to_json_text(pair.data), c.data);
    // The non-finite reason alone turns the cell unavailable, and its data entry then carries no
    // preview.
    EXPECT_EQ(pair.cell.state(), c.reason == "non-finite value" ? RecordCellState::Unavailable
                                                                : RecordCellState::Truncated);
  }
  // The cell's own writer puts state first, while the data entry above lists its keys
  // alphabetically, so the two texts are compared separately.
  EXPECT_EQ(
      json_of(preview_pair(ints(65), "collection exceeds 64 preview entries").cell),
      R"({"state":"truncated","preview":"65 items","reason":"collection exceeds 64 preview entries"})");
}

TEST(PreviewValue, RewritesGraphEntitiesAsPlainMaps) {
  engine::PathValue path;
  path.nodes = {node_of({"A"}), node_of({"B"})};
  // Matches the end id of rel_of, so the path joins node 1 to node 3.
  path.nodes[1].id = 3;
  path.rels = {rel_of("R")};
  struct Case {
    std::string name;
    Value value;
    std::string expected;
  };
  // The properties go in as home, age and come out as age, home. Integers and ids are written as
  // text, and the node reference in home becomes a unique id.
  const std::string node_json =
      R"({"type":"map","value":[["id",{"type":"unique-id","value":"1"}],["labels",{"type":"list","value":[{"type":"string","value":"Person"}]}],["properties",{"type":"map","value":[["age",{"type":"int64","value":"41"}],["home",{"type":"unique-id","value":"9"}]]}]]})";
  const std::string rel_json =
      R"({"type":"map","value":[["end",{"type":"unique-id","value":"3"}],["id",{"type":"unique-id","value":"2"}],["properties",{"type":"map","value":[]}],["start",{"type":"unique-id","value":"1"}],["type",{"type":"string","value":"R"}]]})";
  const std::vector<Case> cases = {
      {"node keys id, labels, properties",
       Value::node(node_of({"Person"}, {{"home", Value::node_ref(9)}, {"age", Value::int64(41)}})),
       node_json},
      {"relationship keys end, id, properties, start, type", Value::relationship(rel_of("R")),
       rel_json},
      {"path of node and relationship maps", Value::path(path),
       R"({"type":"map","value":[["nodes",{"type":"list","value":[{"type":"map","value":[["id",{"type":"unique-id","value":"1"}],["labels",{"type":"list","value":[{"type":"string","value":"A"}]}],["properties",{"type":"map","value":[]}]]},{"type":"map","value":[["id",{"type":"unique-id","value":"3"}],["labels",{"type":"list","value":[{"type":"string","value":"B"}]}],["properties",{"type":"map","value":[]}]]}]}],["relationships",{"type":"list","value":[)" +
           rel_json + "]}]]}"},
      {"node reference", Value::node_ref(5), R"({"type":"unique-id","value":"5"})"},
      {"inside lists and maps",
       Value::list({map_of({{"r", Value::relationship(rel_of("R"))}}), Value::int64(4)}),
       R"({"type":"list","value":[{"type":"map","value":[["r",)" + rel_json +
           R"(]]},{"type":"int64","value":"4"}]})"},
      {"other values unchanged", Value::string("x"), R"({"type":"string","value":"x"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t budget = kPreviewBudget;
    // A failed assertion here ends the whole test, so the later cases do not run; it separates a
    // value that does not fit from one that is rewritten wrongly.
    ASSERT_EQ(preview_check(c.value, 0, budget), std::nullopt);
    const RecordCell cell = cell_from_value(preview_value(c.value));
    ASSERT_EQ(cell.state(), RecordCellState::Value) << json_of(cell);
    EXPECT_EQ(json_of(cell), R"({"state":"value","value":)" + c.expected + "}");
  }
}

}  // namespace
}  // namespace record_preview_tests
}  // namespace tarnel::visual
