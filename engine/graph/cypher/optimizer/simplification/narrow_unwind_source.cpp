/*
 * Sets `consume_source` on an UNWIND whose list variable is not read by a following clause. For an
 * UNWIND over a bare variable, the names used by the later clauses are gathered into one set and
 * the source is looked up there; a clause whose reads cannot be listed counts as a read, which
 * leaves the flag alone.
 */
#include <algorithm>
#include <vector>

#include "engine/graph/cypher/optimizer/simplification/rewrite_passes.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {
namespace {

bool items_have_star(const std::vector<ReturnItem>& items) {
  return std::any_of(items.begin(), items.end(),
                     [](const ReturnItem& item) { return item.expression.is<Expression::Star>(); });
}

// Clauses whose references the variable walkers list completely; a RETURN * or WITH * reads
// every name in scope without naming it.
bool references_are_listed(const Clause& clause) {
  if (const auto* ret = clause.as<Clause::Return>()) return !items_have_star(ret->clause.items);
  if (const auto* with = clause.as<Clause::With>()) return !items_have_star(with->clause.items);
  return clause.is<Clause::Match>() || clause.is<Clause::OptionalMatch>() ||
         clause.is<Clause::Where>() || clause.is<Clause::Filter>() ||
         clause.is<Clause::OrderBy>() || clause.is<Clause::Skip>() || clause.is<Clause::Limit>() ||
         clause.is<Clause::Unwind>() || clause.is<Clause::Call>() ||
         clause.is<Clause::CallSubquery>();
}

bool source_read_later(const std::vector<Clause>& clauses, std::size_t index,
                       const std::string& source) {
  if (clauses.back().is<Clause::Call>()) return true;
  NameSet read;
  for (std::size_t i = index + 1; i < clauses.size(); ++i) {
    // One such clause settles the answer even if the others do not name the source: in UNWIND xs
    // AS x RETURN * the star reads xs unseen.
    if (!references_are_listed(clauses[i])) return true;
    collect_clause_variables(clauses[i], read);
  }
  return read.contains(source);
}

}  // namespace

void narrow_unwind_source(CypherQuery& query, const OptimizerContext&) {
  std::vector<Clause>& clauses = query.clauses;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    auto* unwind = clauses[i].as<Clause::Unwind>();
    if (unwind == nullptr) continue;
    const auto* source = unwind->clause.expression.as<Expression::Variable>();
    // In UNWIND xs AS xs a later xs means the element, so a search by name could not tell the two
    // apart.
    if (source == nullptr || source->name == unwind->clause.alias) continue;
    if (i + 1 == clauses.size() || !source_read_later(clauses, i, source->name)) {
      unwind->clause.consume_source = true;
    }
  }
}

}  // namespace tarnel::engine::cypher
