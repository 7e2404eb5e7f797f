/*
 * Answers the SHOW commands as row sets and refuses the schema commands that would change the
 * graph. `execute_schema_command` picks a listing by the command's type. Procedures and functions
 * come from static catalogs and honour YIELD: their items are checked first, then one row is built
 * per catalog entry. Indexes, constraints and the ontology are read from the graph and have fixed
 * columns. Nothing here writes to the graph, and the only state passed along is the row set being
 * filled.
 */
#include "engine/graph/cypher/procedures/schema_ddl.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/procedure_catalog.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/functions/function_catalog.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"
#include "engine/graph/cypher/procedures/schema_listings.h"

namespace tarnel::engine::cypher {
namespace {

using Listing = Result<RowSet, EngineError>;

// The order matters: without YIELD the first four columns are shown, so `signature` appears only
// on request. In the function columns below the first three are the default, which leaves out
// `signature` and `aliases`.
constexpr std::array<std::string_view, 5> kShowProceduresColumns = {"name", "description", "mode",
                                                                    "worksOnSystem", "signature"};
constexpr std::array<std::string_view, 5> kShowFunctionsColumns = {
    "name", "category", "description", "signature", "aliases"};

// Works on strings and string views alike: "a" and "b" give "a, b", and no texts give an empty
// string.
template <class Texts>
std::string joined(const Texts& texts, std::string_view separator = ", ") {
  std::string out;
  for (const auto& text : texts) {
    if (!out.empty()) out += separator;
    out += text;
  }
  return out;
}

// Keeps "not declared" apart from a declared empty text: the first is null, the second an empty
// string.
Value optional_string(const std::optional<std::string>& text) {
  return text ? Value::string(*text) : Value::null();
}

// The YIELD items of a SHOW that takes them, checked against its columns; the defaults without.
Result<std::vector<YieldItem>, EngineError> show_items(std::string_view command,
                                                       const std::vector<YieldItem>& written,
                                                       std::span<const std::string_view> columns,
                                                       std::size_t default_count) {
  if (written.empty()) {
    std::vector<YieldItem> items;
    // `default_count` must not exceed the number of columns, since they are read by index without
    // a check.
    for (std::size_t i = 0; i < default_count; ++i) {
      items.push_back(YieldItem{std::string(columns[i]), std::nullopt});
    }
    return items;
  }
  // Every item is checked before a row is built, so one unknown column fails the whole command.
  // The value callbacks depend on this: they treat the last column as whatever name is left.
  for (const YieldItem& item : written) {
    if (std::ranges::find(columns, item.name) == columns.end()) {
      return std::unexpected(EngineError::execution(fmt::format(
          "{} does not yield '{}'. Available: {}", command, item.name, joined(columns))));
    }
  }
  return written;
}

// One row per entry; `value` gives an entry's value of a column.
template <class Entries, class ValueOf>
RowSet yielded_rows(const Entries& entries, const std::vector<YieldItem>& items, ValueOf&& value) {
  RowSet out;
  // The header is filled even when there are no entries, so an empty result still has its columns.
  // Header and row key both use the alias if there is one, and must stay the same for a cell to be
  // found under its column.
  for (const YieldItem& item : items) out.columns.push_back(item.alias.value_or(item.name));
  for (const auto& entry : entries) {
    ResultRow row;
    for (const YieldItem& item : items) {
      // The callback receives the column's own name, not the alias: for `name AS n` it is asked
      // for `name` and the value is stored under `n`.
      bindings_insert_value(row.projected, item.alias.value_or(item.name), value(entry, item.name));
    }
    out.rows.push_back(std::move(row));
  }
  return out;
}

// The prefix is tested first, so a `table.` procedure is reported as WRITE whatever
// `procedure_is_mutating` says of it.
std::string_view procedure_mode(const ProcedureInfo& entry) {
  if (entry.name.starts_with("table.")) return "WRITE";
  if (procedure_is_mutating(entry.name)) return "SCHEMA";
  return "READ";
}

// The result shows every procedure as taking one map and every column as ANY?. A procedure p that
// yields a and b reads "p(config = {} :: MAP?) :: (a :: ANY?, b :: ANY?)".
std::string procedure_signature(const ProcedureInfo& entry) {
  std::vector<std::string> columns;
  for (const std::string_view column : entry.yield_columns) {
    columns.push_back(fmt::format("{} :: ANY?", column));
  }
  return fmt::format("{}(config = {{}} :: MAP?) :: ({})", entry.name, joined(columns));
}

Listing show_procedures(const std::vector<YieldItem>& written) {
  TARNEL_TRY(const auto items, show_items("SHOW PROCEDURES", written, kShowProceduresColumns, 4));
  return yielded_rows(procedure_catalog(), items,
                      [](const ProcedureInfo& entry, std::string_view column) {
                        if (column == "name") return Value::string(entry.name);
                        if (column == "description") return Value::string(entry.description);
                        if (column == "mode") return Value::string(procedure_mode(entry));
                        if (column == "worksOnSystem") return Value::boolean(false);
                        // Only `signature` can be left here, because `show_items` has refused
                        // unknown names. A new column needs its own branch above, or it would show
                        // the signature.
                        return Value::string(procedure_signature(entry));
                      });
}

Listing show_functions(const std::vector<YieldItem>& written) {
  TARNEL_TRY(const auto items, show_items("SHOW FUNCTIONS", written, kShowFunctionsColumns, 3));
  // Sorting is done on a copy, which leaves the catalog in its own order.
  std::vector<FunctionInfo> entries(function_catalog().begin(), function_catalog().end());
  // The stable sort keeps entries of equal name in catalog order, so the listing is the same on
  // each run.
  std::ranges::stable_sort(
      entries, [](const FunctionInfo& a, const FunctionInfo& b) { return a.name < b.name; });
  return yielded_rows(entries, items, [](const FunctionInfo& entry, std::string_view column) {
    if (column == "name") return Value::string(entry.name);
    if (column == "category") return Value::string(entry.category);
    if (column == "description") return Value::string(entry.description);
    if (column == "signature") return Value::string(entry.signature);
    // Reached for `aliases` alone, by the same elimination as in the procedure listing. A function
    // without aliases gets an empty list, not null.
    std::vector<Value> aliases;
    for (const std::string_view alias : entry.aliases) aliases.push_back(Value::string(alias));
    return Value::list(std::move(aliases));
  });
}

RowSet with_columns(std::initializer_list<std::string_view> columns) {
  RowSet out;
  for (const std::string_view c : columns) out.columns.emplace_back(c);
  return out;
}

// One row per listing entry with every column of `out`, valued by `column_of`.
template <class Entries, class ColumnOf>
void add_listing_rows(RowSet& out, const Entries& entries, ColumnOf&& column_of) {
  for (const auto& entry : entries) {
    ResultRow row;
    for (const std::string& column : out.columns) {
      // A column that does not apply to an entry comes back without a value and is stored as null,
      // so every row has a cell for each column.
      bindings_insert_value(row.projected, column,
                            column_of(entry, column).value_or(Value::null()));
    }
    out.rows.push_back(std::move(row));
  }
}

RowSet show_indexes(const DirGraph& graph) {
  // Each name serves twice, as the column header and as the key passed to `index_listing_column`.
  // Renaming one here therefore has to be matched there; the constraint listing below works the
  // same way.
  RowSet out = with_columns({"name", "type", "entityType", "labelsOrTypes", "properties", "state",
                             "stale", "delta", "unembedded"});
  add_listing_rows(out, list_indexes(graph), index_listing_column);
  return out;
}

RowSet show_constraints(const DirGraph& graph) {
  RowSet out =
      with_columns({"name", "type", "entityType", "labelsOrTypes", "properties", "propertyType"});
  add_listing_rows(out, schema_definition_rows(graph), constraint_listing_column);
  return out;
}

// The pairs arrive sorted by property name, since std::map iterates in key order. Without declared
// types the cell is an empty map, not null.
Value property_types_map(const std::map<std::string, std::string>& types) {
  std::vector<PropEntry> pairs;
  for (const auto& [name, type] : types) pairs.push_back(PropEntry{name, Value::string(type)});
  return Value::map(prop_map_from_pairs(std::move(pairs)));
}

// Lists are separated by semicolons because their values already use commas: a with x and y, and b
// with z, give "a: [x, y]; b: [z]".
Value exempt_text(const std::map<std::string, std::vector<std::string>>& exempt) {
  if (exempt.empty()) return Value::null();
  std::vector<std::string> entries;
  for (const auto& [key, values] : exempt) {
    entries.push_back(fmt::format("{}: [{}]", key, joined(values)));
  }
  return Value::string(joined(entries, "; "));
}

using OntologyCell = std::pair<std::string_view, Value>;

// One row of SHOW ONTOLOGY from its eleven cells, inserted in the given order.
void push_ontology_row(std::vector<ResultRow>& rows, std::array<OntologyCell, 11> cells) {
  ResultRow row;
  // The array was taken by value, so its cells may be moved from; the column names are literals
  // and are copied into keys.
  for (auto& [column, value] : cells) {
    bindings_insert_value(row.projected, std::string(column), std::move(value));
  }
  rows.push_back(std::move(row));
}

RowSet show_ontology(const DirGraph& graph) {
  RowSet out =
      with_columns({"kind", "name", "is_a", "abstract", "domain", "range", "required_properties",
                    "property_types", "enforcement", "exempt", "description"});
  const records::OntologyStore& ontology = *graph.declarations.ontology;
  // Classes come first, then relationships. Both kinds share the same eleven columns, and a cell
  // that has no meaning for a kind is null: here `domain`, `range` and `exempt`. A new column has
  // to be added to the header, to both cell lists and to the array size.
  for (const auto& [name, decl] : ontology.classes) {
    push_ontology_row(
        out.rows,
        {OntologyCell{"kind", Value::string("class")}, OntologyCell{"name", Value::string(name)},
         OntologyCell{"is_a", optional_string(decl.is_a)},
         OntologyCell{"abstract", Value::boolean(decl.abstract)},
         OntologyCell{"domain", Value::null()}, OntologyCell{"range", Value::null()},
         OntologyCell{"required_properties", string_slice_to_value_list(decl.required_properties)},
         OntologyCell{"property_types", property_types_map(decl.property_types)},
         OntologyCell{"enforcement", Value::string(enforcement_text(decl.enforcement,
                                                                    decl.enforcement_overrides))},
         OntologyCell{"exempt", Value::null()},
         OntologyCell{"description", optional_string(decl.description)}});
  }
  // For relationships the null cells are `is_a` and `abstract`; null rather than false shows that
  // the question does not apply.
  for (const auto& [name, decl] : ontology.relationships) {
    push_ontology_row(
        out.rows,
        {OntologyCell{"kind", Value::string("relationship")},
         OntologyCell{"name", Value::string(name)}, OntologyCell{"is_a", Value::null()},
         OntologyCell{"abstract", Value::null()},
         OntologyCell{"domain", optional_string(decl.domain)},
         OntologyCell{"range", optional_string(decl.range)},
         OntologyCell{"required_properties", string_slice_to_value_list(decl.required_properties)},
         OntologyCell{"property_types", property_types_map(decl.property_types)},
         OntologyCell{"enforcement", Value::string(enforcement_text(decl.enforcement,
                                                                    decl.enforcement_overrides))},
         OntologyCell{"exempt", exempt_text(decl.exempt)},
         OntologyCell{"description", optional_string(decl.description)}});
  }
  return out;
}

// Callers are expected to let only reads through, so this is worded as an internal error, not as
// advice to the user. It returns a failure and does not abort.
Listing refused_mutation() {
  return std::unexpected(EngineError::execution(
      "internal: a schema mutation reached the read engine; is_schema_read must gate it"));
}

}  // namespace

// Without overrides this is just the level's name. Otherwise the overrides follow in key order:
// with base level X, and a and b set to Y and Z, the text is "X; a=Y, b=Z".
std::string enforcement_text(records::EnforcementLevel severity,
                             const std::map<std::string, records::EnforcementLevel>& overrides) {
  const std::string_view base = records::enforcement_level_name(severity);
  if (overrides.empty()) return std::string(base);
  std::vector<std::string> entries;
  for (const auto& [key, level] : overrides) {
    entries.push_back(fmt::format("{}={}", key, records::enforcement_level_name(level)));
  }
  return fmt::format("{}; {}", base, joined(entries));
}

Result<RowSet, EngineError> execute_schema_command(const DirGraph& graph,
                                                   const SchemaCommand& command) {
  using S = SchemaCommand;
  // The lambda states its return type because some branches give a plain RowSet and others a
  // result that may hold an error; std::visit needs one type for all alternatives.
  return std::visit(
      [&](const auto& c) -> Listing {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, S::ShowOntology>) {
          return show_ontology(graph);
        } else if constexpr (std::is_same_v<T, S::ShowIndexes>) {
          return show_indexes(graph);
        } else if constexpr (std::is_same_v<T, S::ShowProcedures>) {
          return show_procedures(c.yield_items);
        } else if constexpr (std::is_same_v<T, S::ShowFunctions>) {
          return show_functions(c.yield_items);
        } else if constexpr (std::is_same_v<T, S::Constraint>) {
          // Constraint commands carry a second variant inside, and only its Show form is a read;
          // the other forms are refused.
          if (std::holds_alternative<ConstraintCommand::Show>(c.command.kind)) {
            return show_constraints(graph);
          }
          return refused_mutation();
        } else {
          // This branch takes every command type not named above. A type newly added to the
          // variant still compiles and is refused at run time until it gets a branch of its own.
          return refused_mutation();
        }
      },
      command.kind);
}

// Runs the command against the graph the executor already holds, so it reads the same graph as
// that executor's queries.
RowSetResult run_schema_command(CypherExecutor& executor, const SchemaCommand& command) {
  return execute_schema_command(executor.graph(), command);
}

}  // namespace tarnel::engine::cypher
