// The procedure catalog: its table order, name lookup without ASCII case, and the four
// procedures that change graph state.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/graph/cypher/binder/procedure_catalog.h"

namespace tarnel::engine::cypher {
namespace procedure_catalog_tests {
namespace {

// Fixes the size and sample positions at the start, middle and end, so inserting, removing or
// moving a row shifts at least one checked entry or the count. A deliberate change to the table
// has to update these numbers.
TEST(ProcedureCatalog, HoldsSixtyOneEntriesInTableOrder) {
  const auto catalog = procedure_catalog();
  // This is an ASSERT because the loop below indexes up to the last entry; a shorter table must
  // stop here rather than be read past its end.
  ASSERT_EQ(catalog.size(), 61u);
  struct Case {
    std::size_t position;  // 1-based, as the table counts
    std::string_view name;
  };
  const Case cases[] = {
      {1, "pagerank"},     {12, "triangle_count"},  {26, "transitivity_violation"},
      {38, "rev_diff"},    {41, "list_procedures"}, {43, "db.relationshipTypes"},
      {61, "db.cdc.query"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Positions count from 1 and the span from 0, so position 61 reads catalog[60], the last
    // entry.
    EXPECT_EQ(catalog[c.position - 1].name, c.name);
  }
}

// Descriptions must match exactly, including punctuation and the dash characters, and columns must
// match in order as well as in content, since the vectors are compared element by element.
TEST(ProcedureCatalog, DescriptionsAndColumnsAreTheListedTexts) {
  struct Case {
    std::string_view name;
    std::string_view description;
    std::vector<std::string_view> columns;
  };
  const Case cases[] = {
      {"pagerank", "Compute PageRank centrality for all nodes", {"node", "score"}},
      {"ready_set",
       "Dependency frontier: nodes whose {edge} prerequisites all satisfy the `done` predicate "
       "\u2014 the next actionable work items. Params: {node_type, edge, done}",
       {"node", "dependency_count"}},
      {"eccentricity",
       "Per-node eccentricity (longest shortest path to any node in its component). All-pairs "
       "BFS, capped at 20k scoped nodes \u2014 narrow with {node_type, relationship}.",
       {"node", "eccentricity"}},
      {"rev_diff",
       "Multi-rev code graphs: added/removed/changed code entities between two revs {from, to}. "
       "Reads revs/rev_fp list props (stamped by a multi-rev code-graph build, e.g. codegraph "
       "--revs). Optional {node_type} scoping.",
       {"bucket", "type", "qualified_name", "name", "file", "line"}},
      {"apoc.meta.relTypeProperties",
       "APOC-compatibility shim over db.schema.relTypeProperties, adding the endpoint columns "
       "(sourceNodeLabels/targetNodeLabels) the db.schema contract lacks - one row per observed "
       "(source, type, target) pairing. This is what schema-graph clients draw their edges from.",
       {"relType", "sourceNodeLabels", "targetNodeLabels", "propertyName", "propertyTypes",
        "mandatory", "propertyObservations", "totalObservations"}},
      {"list_procedures",
       "List all available procedures",
       {"name", "description", "yield_columns"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcedureInfo* entry = find_procedure(c.name);
    // A missing name ends the whole test, because the checks after it read through the pointer.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->description, c.description);
    EXPECT_EQ(entry->yield_columns, c.columns);
  }
}

// An alias leads to the entry that owns it, so the name found can differ from the name asked for:
// "Transitivity" gives triangle_count and "COreness" gives k_core. Apart from case nothing is
// normalised: a trailing space or an extra underscore makes the lookup fail.
TEST(ProcedureCatalog, FindsByNameOrAliasIgnoringAsciiCase) {
  struct Case {
    std::string_view name;
    std::string_view expected;  // empty: none
  };
  const Case cases[] = {
      {"pagerank", "pagerank"},
      {"PAGERANK", "pagerank"},
      {"PageRank", "pagerank"},
      {"Transitivity", "triangle_count"},
      {"COreness", "k_core"},
      {"dependency_frontier", "ready_set"},
      {"DB.RELATIONSHIPTYPES", "db.relationshipTypes"},
      {"pagerank ", ""},
      {"page_rank", ""},
      {"", ""},
      // Only ASCII letters fold: the Kelvin sign is not a "k".
      {"\u212a_core", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcedureInfo* entry = find_procedure(c.name);
    // An empty expected name stands for a null result, and the two outcomes need separate branches
    // because only a found entry may be dereferenced.
    if (c.expected.empty()) {
      EXPECT_EQ(entry, nullptr);
    } else {
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->name, c.expected);
    }
  }
}

// Letter case is ignored here too. A name that is not in the catalog gives false, so false alone
// does not show that a procedure exists.
TEST(ProcedureCatalog, KnowsTheFourStateChangingProcedures) {
  struct Case {
    std::string_view name;
    bool mutating;
  };
  // The db.cdc names appear on both sides, enable and disable as true, status and query as false,
  // so the answer cannot be taken from the name's prefix.
  const Case cases[] = {
      {"DB.CDC.Enable", true},    {"db.cdc.disable", true},     {"Table.Upsert", true},
      {"table.delete", true},     {"db.cdc.status", false},     {"db.cdc.query", false},
      {"list_procedures", false}, {"no.such.procedure", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(procedure_is_mutating(c.name), c.mutating);
  }
}

}  // namespace
}  // namespace procedure_catalog_tests
}  // namespace tarnel::engine::cypher
