/*
 * Feeds calculations_validate a set built by the real kernels, then damages it and compares the
 * refusal text. add runs a kernel and fills in matching metadata, valid_set joins a degree and a
 * components calculation over the same input, and run turns the result into a string that is empty
 * on success. The validator answers with a single text, so several cases keep the rest of the set
 * consistent to make sure that the intended check is the one that speaks. The last test reads
 * columns back through calculation_column_values.
 */
#include "visual-core/calculations/calculations_validate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "visual-core/calculations/calculations.h"

namespace tarnel::visual {
namespace calculations_validate_tests {
namespace {

// The two halves that the validator holds against each other: the list of metadata, and the
// columns filed under calculation id and field name.
struct Set {
  std::vector<CalculationMeta> calculations;
  DerivedColumnValues derived;
};

// A calculation exactly as the kernels would produce it over `input`, added to `set`.
void add(Set& set, CalculationKind kind, const std::string& id, const CalculationInput& input) {
  CalculationColumns built;
  if (kind == CalculationKind::Degree) {
    // Both results are dereferenced directly, so the input must be one that the kernel and the
    // column builder accept. The "2" is the subset revision and has to equal input_subset_revision
    // below, or the validator refuses the column's metadata.
    built = *calculation_columns_build(id, input, *degree_kernel(input, {}), "2", {});
  } else {
    built = *calculation_columns_build(id, input, *weak_components_kernel(input, {}), "2", {});
  }
  CalculationMeta meta;
  meta.id = id;
  meta.kind = kind;
  meta.input_stamp = {"g-1", "3"};
  meta.input_subset_revision = "2";
  meta.scope = "visible";
  // The validator holds the columns to these counts: a column with fewer values than node_count is
  // refused, and the degrees have to add up to edge_count.
  meta.node_count = static_cast<std::uint32_t>(input.nodes.size());
  meta.edge_count = static_cast<std::uint32_t>(input.relations.size());
  meta.fields = built.fields;
  meta.status = "ready";
  meta.elapsed_ms = 0.25;
  meta.semantics = std::string(calculation_kind_semantics(kind));
  set.calculations.push_back(meta);
  // Columns are keyed by id and field name, so each calculation added to a set needs an id of its
  // own.
  set.derived.merge(built.columns);
}

// A degree and a components calculation over nodes 3, 5, 9 with 9->5 and 3->3.
Set valid_set() {
  Set set;
  // Relations are pairs of positions in the node list, not node ids: {2, 1} is 9->5 and {0, 0} is
  // 3->3. For nodes 3, 5 and 9 the in-degrees are 1, 1, 0 and the totals 2, 1, 1; the components
  // are {3} and {5, 9}.
  const CalculationInput input{{3, 5, 9}, {{2, 1}, {0, 0}}};
  add(set, CalculationKind::Degree, "calc-d", input);
  add(set, CalculationKind::WeakComponents, "calc-w", input);
  return set;
}

// Both lookups use at(), so a misspelled column or a node outside the input throws instead of
// quietly adding an entry.
void set_value(Set& set, const std::string& id, const std::string& column, std::uint32_t node,
               TypedValue value) {
  set.derived.at({id, column}).values.at(node) = std::move(value);
}

std::string run(const Set& set) {
  const auto result = calculations_validate(set.calculations, set.derived);
  return result ? std::string() : result.error();
}

TEST(CalculationsValidate, ValidSetsPass) {
  EXPECT_EQ(run(valid_set()), "");
  EXPECT_EQ(run(Set{}), "");
  Set empty_inputs;
  // A calculation over no nodes is valid too: its columns exist but hold no values.
  add(empty_inputs, CalculationKind::Degree, "a", {});
  add(empty_inputs, CalculationKind::WeakComponents, "b", {});
  EXPECT_EQ(run(empty_inputs), "");
  Set eight;
  // Eight is the largest number accepted; the first case of the next test goes one over.
  for (int i = 0; i < 8; ++i) add(eight, CalculationKind::Degree, "c" + std::to_string(i), {});
  EXPECT_EQ(run(eight), "");
}

TEST(CalculationsValidate, EveryCheckRefusesWithItsText) {
  struct Case {
    std::string name;
    std::function<void(Set&)> damage;
    std::string expected;  // empty: still valid
  };
  // One text covers many different metadata faults, so on a failure it is the case name that tells
  // which member was changed.
  const std::string kMeta = "calculation metadata is invalid or unsupported";
  const std::string kValues =
      "degree and weak-component values must be bounded nonnegative integers";
  const std::string kConnect =
      "frozen component relation count cannot connect its reported members";
  // Turns a change to one calculation into a change to a whole set. Element 0 is the degree
  // calculation, calc-d. The function is captured by value because the returned lambda outlives
  // the parameter.
  const auto meta = [](std::function<void(CalculationMeta&)> f) {
    return [f](Set& s) { f(s.calculations[0]); };
  };
  const auto in_value = [](std::string digits) {
    return [digits](Set& s) { set_value(s, "calc-d", "in", 3, TypedValue::int64(digits)); };
  };
  // One component of 3 nodes with a given relation count.
  const auto one_component = [](std::uint32_t edges) {
    // The set is replaced by a path of three nodes with its two real relations, and then only the
    // count is overwritten. Joining n nodes takes at least n - 1 relations, so for three nodes 1
    // is too few and 2 is enough.
    return [edges](Set& s) {
      s = Set{};
      add(s, CalculationKind::WeakComponents, "w", {{1, 2, 3}, {{0, 1}, {1, 2}}});
      s.calculations[0].edge_count = edges;
    };
  };
  // Several cases sit on a limit. 18446744073709551616 is 2^64, one more than a 64-bit counter can
  // hold. Negative zero passes because it equals zero, while NaN compares false with everything,
  // so a test for less than zero would not catch it. As 20001 relations are refused and a relation
  // adds at most two to a node's total, no degree can reach 40001.
  const std::vector<Case> cases = {
      {"nine calculations",
       [](Set& s) {
         // The set already holds two calculations, so seven more make nine.
         for (int i = 0; i < 7; ++i) add(s, CalculationKind::Degree, "x" + std::to_string(i), {});
         s.calculations[0].scope = "broken";  // not looked at
       },
       "at most eight frozen calculations are allowed"},
      {"empty id", meta([](CalculationMeta& m) { m.id.clear(); }), kMeta},
      {"129-byte generation",
       meta([](CalculationMeta& m) { m.input_stamp.generation.assign(129, 'g'); }), kMeta},
      {"128-byte generation",
       meta([](CalculationMeta& m) { m.input_stamp.generation.assign(128, 'g'); }), ""},
      {"revision with a sign", meta([](CalculationMeta& m) { m.input_stamp.revision = "+3"; }), ""},
      {"revision past u64",
       meta([](CalculationMeta& m) { m.input_stamp.revision = "18446744073709551616"; }), kMeta},
      {"empty subset revision", meta([](CalculationMeta& m) { m.input_subset_revision = ""; }),
       kMeta},
      {"scope", meta([](CalculationMeta& m) { m.scope = "loaded"; }), kMeta},
      {"status", meta([](CalculationMeta& m) { m.status = "stale"; }), kMeta},
      {"elapsed -0", meta([](CalculationMeta& m) { m.elapsed_ms = -0.0; }), ""},
      {"elapsed NaN",
       meta([](CalculationMeta& m) { m.elapsed_ms = std::numeric_limits<double>::quiet_NaN(); }),
       kMeta},
      {"elapsed infinite",
       meta([](CalculationMeta& m) { m.elapsed_ms = std::numeric_limits<double>::infinity(); }),
       kMeta},
      {"elapsed negative", meta([](CalculationMeta& m) { m.elapsed_ms = -0.001; }), kMeta},
      {"node count", meta([](CalculationMeta& m) { m.node_count = 5001; }), kMeta},
      {"edge count", meta([](CalculationMeta& m) { m.edge_count = 20001; }), kMeta},
      {"semantics", meta([](CalculationMeta& m) { m.semantics += " "; }), kMeta},
      {"field count", meta([](CalculationMeta& m) { m.fields.pop_back(); }), kMeta},
      {"field label", meta([](CalculationMeta& m) { m.fields[1].label = "out degree"; }),
       "calculation field definition does not match its algorithm"},
      {"field type", meta([](CalculationMeta& m) { m.fields[0].value_type = "float64"; }),
       "calculation field definition does not match its algorithm"},
      {"property field",
       meta([](CalculationMeta& m) { m.fields[2].field = FieldRef::property("total"); }),
       "calculation field definition does not match its algorithm"},
      {"field of another id",
       meta([](CalculationMeta& m) { m.fields[2].field = FieldRef::derived("calc-w", "total"); }),
       "calculation field definition does not match its algorithm"},
      {"duplicate id", [](Set& s) { s.calculations.push_back(s.calculations[0]); },
       "calculation identities must be unique"},
      {"missing column",
       [](Set& s) {
         // The metadata of calc-w stays and still names the erased column.
         s.derived.erase({"calc-w", "component_size"});
       },
       "calculation field values are missing"},
      {"column provenance",
       [](Set& s) {
         // The metadata says the input was subset revision 2, so a column marked 1 belongs to
         // another input.
         s.derived.at({"calc-d", "out"}).text = "1";
       },
       "calculation field input metadata does not match its frozen values"},
      {"column size",
       [](Set& s) {
         // Two values remain against a node_count of 3.
         s.derived.at({"calc-d", "out"}).values.erase(9);
       },
       "calculation field input metadata does not match its frozen values"},
      {"node sets differ",
       [](Set& s) {
         // Re-keying node 9 as 10 keeps three values in the column, so the size check passes and
         // only the comparison of node ids between columns can refuse it.
         auto& values = s.derived.at({"calc-d", "total"}).values;
         auto moved = values.extract(9);
         moved.key() = 10;
         values.insert(std::move(moved));
       },
       "calculation columns must share exactly the same captured node identities"},
      // A sign-prefixed value reads as its number: "+1" is node 3's true in-degree, and "+7"
      // passes the value check only to fail the degree sums.
      {"plus one", in_value("+1"), ""},
      {"plus seven", in_value("+7"),
       "frozen degree values do not match their captured relation count"},
      {"minus one", in_value("-1"), kValues},
      {"empty text", in_value(""), kValues},
      {"decimal point", in_value("1.5"), kValues},
      {"40001", in_value("40001"), kValues},
      {"not an int64", [](Set& s) { set_value(s, "calc-d", "in", 3, TypedValue::float64(1.0)); },
       kValues},
      {"degree sum",
       [](Set& s) {
         // Raising both values keeps node 3 consistent, 2 + 1 = 3. What fails is the sum of the
         // in-degrees, 2 + 1 + 0 = 3 against 2 relations. The next case breaks the row instead:
         // node 9 has 0 in and 1 out but a total of 2.
         set_value(s, "calc-d", "in", 3, TypedValue::int64("2"));
         set_value(s, "calc-d", "total", 3, TypedValue::int64("3"));
       },
       "frozen degree values do not match their captured relation count"},
      {"degree total", [](Set& s) { set_value(s, "calc-d", "total", 9, TypedValue::int64("2")); },
       "frozen degree values do not match their captured relation count"},
      {"three in one component, one relation", one_component(1), kConnect},
      {"three in one component, two relations", one_component(2), ""},
      {"relations without nodes",
       [](Set& s) {
         s = Set{};
         // With no nodes there is no component, so even a single claimed relation has nothing to
         // connect.
         add(s, CalculationKind::WeakComponents, "w", {});
         s.calculations[0].edge_count = 1;
       },
       kConnect},
      {"labels 1 and 3",
       [](Set& s) {
         // The labels become 1, 3, 3 while the sizes 1, 2, 2 still fit, so the gap at label 2 is
         // the only thing wrong.
         set_value(s, "calc-w", "component_id", 5, TypedValue::int64("3"));
         set_value(s, "calc-w", "component_id", 9, TypedValue::int64("3"));
       },
       "frozen component labels must be contiguous positive integers"},
      {"label 0", [](Set& s) { set_value(s, "calc-w", "component_id", 3, TypedValue::int64("0")); },
       "frozen component labels must be contiguous positive integers"},
      {"component size",
       [](Set& s) { set_value(s, "calc-w", "component_size", 3, TypedValue::int64("2")); },
       "frozen component sizes do not match their captured members"},
      {"orphan column",
       [](Set& s) {
         // The copied values are sound, but no calculation is called calc-gone. The case after
         // this one leaves the columns alone and drops the metadata instead.
         s.derived[{"calc-gone", "in"}] = s.derived.at({"calc-d", "in"});
       },
       "derived values have no matching calculation metadata"},
      {"store without calculations", [](Set& s) { s.calculations.clear(); },
       "derived values have no matching calculation metadata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new set for each case keeps one case's damage out of the next.
    Set set = valid_set();
    c.damage(set);
    EXPECT_EQ(run(set), c.expected);
  }
}

TEST(CalculationsValidate, ColumnValuesReadInNodeOrder) {
  const Set set = valid_set();
  // The values follow ascending node ids, here 3, 5 and 9, and the ids themselves are not
  // returned.
  EXPECT_EQ(calculation_column_values(set.derived, "calc-d", "total"),
            (std::vector<std::uint32_t>{2, 1, 1}));
  EXPECT_EQ(calculation_column_values(set.derived, "calc-w", "component_id"),
            (std::vector<std::uint32_t>{1, 2, 2}));
  // An unknown calculation gives an empty vector instead of an error, so a caller cannot tell it
  // from a calculation over no nodes.
  EXPECT_TRUE(calculation_column_values(set.derived, "calc-x", "in").empty());
}

}  // namespace
}  // namespace calculations_validate_tests
}  // namespace tarnel::visual
