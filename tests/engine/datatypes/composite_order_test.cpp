/*
 * Pins down the ordering of property maps, nodes, relationships and paths. Small builders make the
 * operands; table tests then run pairs of them through the comparison functions and check the
 * result as a word, often with the operands swapped as well. Two orders are checked side by side,
 * a total and a partial one, which part company when two maps hold values of different kinds under
 * one name. The last test builds relationships with mixed property kinds and proves the laws a
 * sort relies on before it sorts them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "engine/datatypes/calendar.h"
#include "engine/datatypes/value_compare.h"

namespace tarnel::engine {
namespace composite_order_tests {
namespace {

// Takes the pairs by value, so moving each value out leaves the caller's data alone; the name is
// copied.
PropMap props(std::vector<std::pair<std::string, Value>> pairs) {
  std::vector<PropEntry> entries;
  for (auto& [k, v] : pairs) entries.push_back(PropEntry{k, std::move(v)});
  return prop_map_from_pairs(std::move(entries));
}

RelValue rel(std::uint32_t id, std::uint32_t start, std::uint32_t end, std::string type,
             PropMap properties = {}) {
  return RelValue{id, start, end, std::move(type), std::move(properties)};
}

// The label is the same for each node, so two nodes from here can differ only in id and
// properties.
NodeValue node(std::uint32_t id, PropMap properties = {}) {
  return NodeValue{id, {"Person"}, std::move(properties)};
}

// Relationship ids count up from 0 and the endpoints stay 0 and 1 whatever the nodes are.
// Relationships at the same position in two paths therefore differ at most in type, which lets a
// path case isolate the type text.
PathValue path(std::vector<std::uint32_t> nodes, std::vector<std::string> rel_types) {
  PathValue p;
  for (std::uint32_t n : nodes) p.nodes.push_back(node(n));
  std::uint32_t id = 0;
  for (auto& type : rel_types) p.rels.push_back(rel(id++, 0, 1, std::move(type)));
  return p;
}

// Turns an ordering into a word, so that a failed check prints a readable result and tables can
// hold plain text. What is neither less nor greater becomes "Equal".
std::string name_of(std::strong_ordering o) {
  if (o == std::strong_ordering::less) return "Less";
  if (o == std::strong_ordering::greater) return "Greater";
  return "Equal";
}

// Gives the result expected once the operands are swapped; "Equal" stays as it is. Tables thus
// state only a against b.
std::string reversed(const std::string& o) {
  if (o == "Less") return "Greater";
  if (o == "Greater") return "Less";
  return o;
}

const PropMap kEmpty;
const PropMap kA1 = props({{"a", Value::int64(1)}});
const PropMap kA1B2 = props({{"a", Value::int64(1)}, {"b", Value::int64(2)}});
const PropMap kA2 = props({{"a", Value::int64(2)}});
const PropMap kB1 = props({{"b", Value::int64(1)}});
const PropMap kUpperB1 = props({{"B", Value::int64(1)}});
const PropMap kAx = props({{"a", Value::string("x")}});

struct MapCase {
  const char* name;
  PropMap a;
  PropMap b;
  const char* total;    // map_total_cmp, and value_total_cmp of the two map values
  const char* partial;  // map_partial_cmp and cmp_node_properties
};

// Names are compared first: {a: 2} is less than {b: 1} because "a" precedes "b", although 2 is
// greater than 1. Names go by bytes, so "B" (0x42) precedes "a" (0x61). Only when the shared
// entries are equal does the length decide.
TEST(CompositeOrder, EntryListsCompareNamesThenValuesThenLengths) {
  const MapCase cases[] = {
      {"two empty maps", kEmpty, kEmpty, "Equal", "Equal"},
      {"empty before non-empty", kEmpty, kA1, "Less", "Less"},
      {"a common prefix makes the shorter list less", kA1, kA1B2, "Less", "Less"},
      {"keys decide before values", kA2, kB1, "Less", "Less"},
      {"upper case before lower case", kUpperB1, kA1, "Less", "Less"},
      {"mixed kinds: total class order against kind rank", kA1, kAx, "Greater", "Less"},
      {"equal values", kA1, props({{"a", Value::int64(1)}}), "Equal", "Equal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(name_of(map_total_cmp(c.a, c.b)), c.total);
    EXPECT_EQ(name_of(map_total_cmp(c.b, c.a)), reversed(c.total));
    EXPECT_EQ(name_of(value_total_cmp(Value::map(c.a), Value::map(c.b))), c.total);
    EXPECT_EQ(name_of(value_total_cmp(Value::map(c.b), Value::map(c.a))), reversed(c.total));
    // In the mixed row, {a: 1} against {a: "x"} is Less here but Greater in the total order above.
    // The partial functions still yield one of the three words for these inputs.
    EXPECT_EQ(name_of(map_partial_cmp(c.a, c.b)), c.partial);
    EXPECT_EQ(name_of(map_partial_cmp(c.b, c.a)), reversed(c.partial));
    // On bare maps value_cmp follows the partial column, while value_total_cmp follows the total
    // one.
    EXPECT_EQ(name_of(value_cmp(Value::map(c.a), Value::map(c.b))), c.partial);
    EXPECT_EQ(name_of(cmp_node_properties(c.a, c.b)), c.partial);
    EXPECT_EQ(name_of(cmp_node_properties(c.b, c.a)), reversed(c.partial));
    // Two nodes equal in id and labels compare by their property lists, in both orders.
    EXPECT_EQ(name_of(cmp_node_value(node(4, c.a), node(4, c.b))), c.partial);
    // Inside a node, even value_total_cmp uses the partial order for properties: the mixed row
    // expects Less here, but Greater for the same maps on their own.
    EXPECT_EQ(name_of(value_total_cmp(Value::node(node(4, c.a)), Value::node(node(4, c.b)))),
              c.partial);
    // So do relationships equal in ids and type: properties by the partial order.
    EXPECT_EQ(name_of(cmp_rel_value(rel(1, 2, 3, "R", c.a), rel(1, 2, 3, "R", c.b))), c.partial);
    EXPECT_EQ(name_of(cmp_rel_value(rel(1, 2, 3, "R", c.b), rel(1, 2, 3, "R", c.a))),
              reversed(c.partial));
    EXPECT_EQ(name_of(value_total_cmp(Value::relationship(rel(1, 2, 3, "R", c.a)),
                                      Value::relationship(rel(1, 2, 3, "R", c.b)))),
              c.partial);
  }
}

struct RelCase {
  const char* name;
  RelValue a;
  RelValue b;
  // The result for a against b; the swapped result is derived with reversed().
  const char* expected;
};

// In the deciding rows the later fields point the other way, so a wrong field order would show. In
// "id first", 1 against 2 gives Less although start, end, type and properties would each give
// Greater.
TEST(CompositeOrder, RelationshipsCompareIdsThenTypeThenProperties) {
  const RelCase cases[] = {
      {"id first", rel(1, 9, 9, "Z", kB1), rel(2, 0, 0, "A", kEmpty), "Less"},
      {"start before end", rel(1, 1, 9, "Z"), rel(1, 2, 0, "A"), "Less"},
      {"only end_id differs, whatever type and properties", rel(1, 2, 3, "Z", kB1),
       rel(1, 2, 4, "A", kEmpty), "Less"},
      {"type text by bytes", rel(1, 2, 3, "KNOWS"), rel(1, 2, 3, "knows"), "Less"},
      {"type before properties", rel(1, 2, 3, "A", kB1), rel(1, 2, 3, "B", kA1), "Less"},
      {"equal", rel(1, 2, 3, "R", kA1), rel(1, 2, 3, "R", kA1), "Equal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(name_of(cmp_rel_value(c.a, c.b)), c.expected);
    EXPECT_EQ(name_of(cmp_rel_value(c.b, c.a)), reversed(c.expected));
    EXPECT_EQ(name_of(value_total_cmp(Value::relationship(c.a), Value::relationship(c.b))),
              c.expected);
    EXPECT_EQ(name_of(value_cmp(Value::relationship(c.a), Value::relationship(c.b))), c.expected);
  }
}

struct PathCase {
  const char* name;
  PathValue a;
  PathValue b;
  const char* expected;
};

// Node lists are settled completely, length included, before relationships count: nodes {1, 2}
// with type "Z" come before {1, 2, 3} with types "A", "A". Only equal node lists let the
// relationship types, and then the number of relationships, decide.
TEST(CompositeOrder, PathsCompareNodesThenLengthThenRelationships) {
  const PathCase cases[] = {
      {"two empty paths", path({}, {}), path({}, {}), "Equal"},
      {"a proper prefix of the node list is less, whatever the relationships", path({1, 2}, {"Z"}),
       path({1, 2, 3}, {"A", "A"}), "Less"},
      {"a smaller node decides", path({1, 2}, {"Z"}), path({1, 3}, {"A"}), "Less"},
      {"same nodes: relationships by type text", path({1, 2}, {"A"}), path({1, 2}, {"B"}), "Less"},
      {"same nodes: the shorter relationship list", path({1}, {}), path({1}, {"A"}), "Less"},
      {"equal", path({1, 2}, {"R"}), path({1, 2}, {"R"}), "Equal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(name_of(path_value_order(c.a, c.b)), c.expected);
    EXPECT_EQ(name_of(path_value_order(c.b, c.a)), reversed(c.expected));
    EXPECT_EQ(name_of(value_total_cmp(Value::path(c.a), Value::path(c.b))), c.expected);
    EXPECT_EQ(name_of(value_total_cmp(Value::path(c.b), Value::path(c.a))), reversed(c.expected));
    EXPECT_EQ(name_of(value_cmp(Value::path(c.a), Value::path(c.b))), c.expected);
  }
}

TEST(CompositeOrder, RelationshipListsComparePairwiseThenByLength) {
  const std::vector<RelValue> one = {rel(1, 0, 1, "R")};
  const std::vector<RelValue> two = {rel(1, 0, 1, "R"), rel(2, 1, 2, "R")};
  const std::vector<RelValue> later = {rel(1, 0, 1, "S")};
  EXPECT_EQ(name_of(cmp_relationship_list({}, {})), "Equal");
  EXPECT_EQ(name_of(cmp_relationship_list(one, two)), "Less");
  EXPECT_EQ(name_of(cmp_relationship_list(two, one)), "Greater");
  // The first pair already decides, since "S" is greater than "R" with equal ids; that later is
  // the shorter list does not matter.
  EXPECT_EQ(name_of(cmp_relationship_list(later, two)), "Greater");
  EXPECT_EQ(name_of(cmp_relationship_list(one, one)), "Equal");
}

// Relationships whose properties mix kinds: the sort must be a strict weak order, or a sort may
// read past its range (the sanitizer build catches that).
TEST(CompositeOrder, RelationshipsWithMixedPropertyKindsSortInAStrictWeakOrder) {
  const Value kinds[] = {
      Value::int64(1),
      Value::float64(1.0),
      Value::float64(std::numeric_limits<double>::quiet_NaN()),
      Value::float64(-0.0),
      Value::int64(0),
      Value::string("x"),
      Value::string("1"),
      Value::boolean(true),
      Value::null(),
      Value::unique_id(1),
      Value::list({Value::int64(1), Value::string("a")}),
      Value::map(kA1),
      Value::date_time(*make_date(2020, 1, 1)),
      Value::point(1.0, 2.0),
  };
  // 14 kinds paired with each other give 196 rounds of two relationships, 392 in all. end % 3
  // spreads them over three end ids, so many tie on ids and type and are ordered by their
  // properties alone.
  std::vector<Value> rels;
  std::uint32_t end = 0;
  for (const Value& v : kinds) {
    for (const Value& w : kinds) {
      rels.push_back(Value::relationship(rel(1, 0, end % 3, "R", props({{"a", v}, {"b", w}}))));
      // Shares its end id with the two-property relationship just added and holds a proper prefix
      // of its entries, so lengths get compared too. For one v it recurs with the same three end
      // ids, which supplies equal elements.
      rels.push_back(Value::relationship(rel(1, 0, end % 3, "R", props({{"a", v}}))));
      ++end;
    }
  }
  auto less = [](const Value& a, const Value& b) { return value_total_cmp(a, b) < 0; };
  const std::size_t n = rels.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Irreflexivity: no element may be less than itself.
    ASSERT_FALSE(less(rels[i], rels[i])) << i;
    for (std::size_t j = 0; j < n; ++j) {
      // Comparing 0 with an ordering flips it, so the check says that swapping the operands
      // reverses the result, over the full grid of pairs.
      ASSERT_TRUE(value_total_cmp(rels[i], rels[j]) == (0 <=> value_total_cmp(rels[j], rels[i])))
          << i << " " << j;
    }
  }
  // Transitivity of less and of equivalence, over a sample of triples.
  for (std::size_t i = 0; i < n; i += 3) {
    // The steps 3, 5 and 7 keep the work to about 580,000 triples instead of some 60 million,
    // while each index still lands on both one-property and two-property relationships.
    for (std::size_t j = 1; j < n; j += 5) {
      for (std::size_t k = 2; k < n; k += 7) {
        auto ij = value_total_cmp(rels[i], rels[j]), jk = value_total_cmp(rels[j], rels[k]);
        auto ik = value_total_cmp(rels[i], rels[k]);
        if (ij < 0 && jk < 0) {
          ASSERT_TRUE(ik < 0) << i << " " << j << " " << k;
        }
        if (ij == 0 && jk == 0) {
          ASSERT_TRUE(ik == 0) << i << " " << j << " " << k;
        }
      }
    }
  }
  std::vector<Value> sorted = rels;
  // Reached only if the laws above held, because a failed ASSERT leaves the test. std::sort has
  // undefined behaviour with a comparator that breaks them.
  std::sort(sorted.begin(), sorted.end(), less);
  ASSERT_EQ(sorted.size(), n);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), less));
  // Every relationship ends up in the sorted list, none duplicated or lost.
  for (const Value& r : rels) {
    // The search needs the range sorted by the same less, and it finds an element equivalent to r
    // under that order.
    EXPECT_TRUE(std::binary_search(sorted.begin(), sorted.end(), r, less));
  }
}

}  // namespace
}  // namespace composite_order_tests
}  // namespace tarnel::engine
