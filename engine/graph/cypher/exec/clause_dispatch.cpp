/*
 * Routes a clause to the code that runs it, passing in the rows so far and returning the rows that
 * follow. dispatch_clause picks the branch from the type the clause holds and moves `rows` into
 * the handler that takes them. Clauses that write, and schema commands that do more than list, are
 * refused with an execution error before any handler runs. outer_names_of serves the subquery
 * branch, while check_work_estimate stands apart and puts an estimate to the executor's work
 * budget.
 */
#include "engine/graph/cypher/exec/clause_dispatch.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "engine/graph/cypher/exec/clause_pipeline.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/exec/work_budget.h"

namespace tarnel::engine::cypher {
namespace {

RowSetResult refuse(const char* text) { return std::unexpected(EngineError::execution(text)); }

// The schema commands that only read: listings of the ontology, indexes, procedures, functions
// and constraints.
bool schema_command_reads(const SchemaCommand& command) {
  using S = SchemaCommand;
  // Constraint commands are not all listings, so the kind inside has to be looked at: only Show
  // passes.
  if (const auto* c = std::get_if<S::Constraint>(&command.kind)) {
    return std::holds_alternative<ConstraintCommand::Show>(c->command.kind);
  }
  // Kinds not named here count as writes, so a new command is refused until it is listed.
  return std::holds_alternative<S::ShowOntology>(command.kind) ||
         std::holds_alternative<S::ShowIndexes>(command.kind) ||
         std::holds_alternative<S::ShowProcedures>(command.kind) ||
         std::holds_alternative<S::ShowFunctions>(command.kind);
}

}  // namespace

std::optional<std::string> check_work_estimate(const CypherExecutor& executor,
                                               std::uint64_t estimate, std::string_view operation) {
  // The executor must have its work budget set, as the pointer is dereferenced here.
  return budget_check_work_units(*executor.work_budget, estimate, operation);
}

// Collects from every row, since rows may bind different names: one with a and one with a and b
// give {a, b}. An empty row set gives no names at all.
NameSet outer_names_of(const RowSet& rows) {
  NameSet names;
  for (const ResultRow& row : rows.rows) {
    for (const auto& entry : row.node_bindings) names.insert(entry.first);
    for (const auto& entry : row.edge_bindings) names.insert(entry.first);
    for (const auto& entry : row.path_bindings) names.insert(entry.first);
    for (const auto& entry : row.projected) names.insert(entry.first);
  }
  return names;
}

RowSetResult dispatch_clause(CypherExecutor& executor, const Clause& clause, RowSet rows) {
  using C = Clause;
  // A clause type without a branch of its own still compiles and goes to run_fused_clause, so a
  // new type needs a branch here unless that function handles it.
  return std::visit(
      [&](const auto& c) -> RowSetResult {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, C::Match>) {
          return run_match(executor, c.clause, std::move(rows), nullptr);
        } else if constexpr (std::is_same_v<T, C::OptionalMatch>) {
          return run_optional_match(executor, c.clause, std::move(rows));
        } else if constexpr (std::is_same_v<T, C::Where> || std::is_same_v<T, C::Filter>) {
          return run_where(executor, c.clause.predicate, std::move(rows));
        } else if constexpr (std::is_same_v<T, C::Return>) {
          return execute_projection(executor, c.clause, std::move(rows),
                                    std::span<const std::string>());
        } else if constexpr (std::is_same_v<T, C::Finish>) {
          // The incoming rows are dropped and nothing comes out.
          return RowSet{};
        } else if constexpr (std::is_same_v<T, C::With>) {
          return execute_with(executor, c.clause, std::move(rows));
        } else if constexpr (std::is_same_v<T, C::OrderBy>) {
          return run_order_by(executor, c.clause, std::move(rows));
        } else if constexpr (std::is_same_v<T, C::Skip>) {
          return run_skip(executor, c.clause, std::move(rows));
        } else if constexpr (std::is_same_v<T, C::Limit>) {
          return run_limit(executor, c.clause, std::move(rows));
        } else if constexpr (std::is_same_v<T, C::Unwind>) {
          return run_unwind(executor, c.clause, std::move(rows));
        } else if constexpr (std::is_same_v<T, C::LoadCsv>) {
          // LOAD CSV is not run from here; one that arrives ends in an error.
          return refuse(kLoadCsvMisrouted);
        } else if constexpr (std::is_same_v<T, C::Union>) {
          return execute_set_operation_branch(executor, c.clause, std::move(rows));
        } else if constexpr (std::is_same_v<T, C::Create> || std::is_same_v<T, C::Set> ||
                             std::is_same_v<T, C::Delete> || std::is_same_v<T, C::Remove> ||
                             std::is_same_v<T, C::Merge> || std::is_same_v<T, C::Foreach>) {
          return refuse(kReadOnlyMutation);
        } else if constexpr (std::is_same_v<T, C::Call>) {
          return run_call_procedure(executor, c.clause, std::move(rows));
        } else if constexpr (std::is_same_v<T, C::Schema>) {
          if (!schema_command_reads(c.command)) return refuse(kReadOnlyMutation);
          // The rows so far are not passed on, so the listing does not build on them.
          return run_schema_command(executor, c.command);
        } else if constexpr (std::is_same_v<T, C::CallSubquery>) {
          // Gathered in its own statement ahead of the call, because the call moves `rows` away
          // and C++ does not fix the order in which arguments are evaluated.
          const NameSet outer = outer_names_of(rows);
          return run_call_subquery(executor, c.import, *c.body, std::move(rows), outer);
        } else {
          // The fused plan clauses and the spatial join.
          return run_fused_clause(executor, clause, std::move(rows));
        }
      },
      clause.kind);
}

}  // namespace tarnel::engine::cypher
