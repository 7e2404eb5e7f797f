/*
 * Holds the ordered pass table and the loop that applies it to a query in place. A top-level query
 * enters through optimize_query with empty scopes, while nested queries come back in through
 * run_optimizer_passes with a context of their own. Passes are switched off by exact name, so the
 * table's strings and those in the skip sets must agree. A separate check at the end decides
 * whether a query's RETURN may be evaluated lazily.
 */
#include "engine/graph/cypher/optimizer/optimizer.h"

#include <array>
#include <type_traits>
#include <variant>

#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/optimizer/annotations/disjoint_fixed_trails.h"
#include "engine/graph/cypher/optimizer/annotations/fast_var_length_paths.h"
#include "engine/graph/cypher/optimizer/annotations/skip_target_type_check.h"
#include "engine/graph/cypher/optimizer/fusion/aggregate/grouped_aggregate_passes.h"
#include "engine/graph/cypher/optimizer/fusion/count/count_passes.h"
#include "engine/graph/cypher/optimizer/fusion/fuse_spatial_join.h"
#include "engine/graph/cypher/optimizer/fusion/topk/topk_passes.h"
#include "engine/graph/cypher/optimizer/join_order/reordering_passes.h"
#include "engine/graph/cypher/optimizer/nested_queries.h"
#include "engine/graph/cypher/optimizer/pushdown/pushdown_passes.h"
#include "engine/graph/cypher/optimizer/simplification/rewrite_passes.h"
#include "engine/graph/cypher/optimizer/with_boundary/fold_aliasing_with.h"
#include "engine/graph/cypher/optimizer/with_boundary/hoist_terminal_return.h"
#include "engine/graph/cypher/optimizer/with_boundary/hoist_with_where.h"

namespace tarnel::engine::cypher {
namespace {

// Row order is behaviour: moving a row changes what the later passes see. push_where_into_match
// has two rows so that it runs again on what fold_or_to_in produced; the suffixes make them
// separate names, so skipping "push_where_into_match.1" leaves the second run on, and the bare
// name skips neither. Change kOptimizerPassCount together with the rows: a row too many does not
// compile, but a row too few does, leaving an empty last row whose null `run` the driver would
// call.
constexpr std::array<OptimizerPass, kOptimizerPassCount> kPassTable = {{
    {"optimize_nested_queries", optimize_nested_queries},
    {"lower_fixed_var_length_hops", lower_fixed_var_length_hops},
    {"rewrite_count_bound_var_to_star", rewrite_count_bound_var_to_star},
    {"hoist_with_where", hoist_with_where},
    {"push_where_into_match.1", push_where_into_match},
    {"fold_or_to_in", fold_or_to_in},
    {"push_where_into_match.2", push_where_into_match},
    {"anchor_element_id", anchor_element_id},
    {"extract_pushable_rel_predicates", extract_pushable_rel_predicates},
    {"fold_pass_through_with", fold_pass_through_with},
    {"fold_aliasing_with", fold_aliasing_with},
    {"hoist_terminal_return_over_with_top_k", hoist_terminal_return_over_with_top_k},
    {"narrow_unwind_source", narrow_unwind_source},
    {"desugar_multi_match_return_aggregate", desugar_multi_match_return_aggregate},
    {"fuse_spatial_join", fuse_spatial_join},
    {"reorder_match_clauses", reorder_match_clauses},
    {"reorder_cyclic_pattern_edges", reorder_cyclic_pattern_edges},
    {"optimize_pattern_start_node", optimize_pattern_start_node},
    {"reorder_match_patterns", reorder_match_patterns},
    {"push_limit_into_match", push_limit_into_match},
    {"push_limit_into_aggregate", push_limit_into_aggregate},
    {"push_limit_into_unwind", push_limit_into_unwind},
    {"push_distinct_into_match", push_distinct_into_match},
    {"fuse_anchored_edge_count", fuse_anchored_edge_count},
    {"fuse_count_short_circuits", fuse_count_short_circuits},
    {"fuse_optional_match_aggregate", fuse_optional_match_aggregate},
    {"fuse_match_return_aggregate", fuse_match_return_aggregate},
    {"fuse_match_with_aggregate", fuse_match_with_aggregate},
    {"fuse_match_with_aggregate_top_k", fuse_match_with_aggregate_top_k},
    {"fuse_node_scan_aggregate", fuse_node_scan_aggregate},
    {"fuse_node_scan_top_k", fuse_node_scan_top_k},
    {"fuse_vector_score_order_limit", fuse_vector_score_order_limit},
    {"fuse_text_bm25_order_limit", fuse_text_bm25_order_limit},
    {"fuse_order_by_top_k", fuse_order_by_top_k},
    {"reorder_predicates_by_cost", reorder_predicates_by_cost},
    {"mark_fast_var_length_paths", mark_fast_var_length_paths},
    {"mark_disjoint_fixed_trails", mark_disjoint_fixed_trails},
    {"mark_skip_target_type_check", mark_skip_target_type_check},
}};

// Wider than its name: a UNION counts too, so it rules out lazy evaluation just as a write does.
bool is_writing_kind(const Clause& clause) {
  return clause.is<Clause::Union>() || clause.is<Clause::Create>() || clause.is<Clause::Set>() ||
         clause.is<Clause::Delete>() || clause.is<Clause::Remove>() || clause.is<Clause::Merge>();
}

}  // namespace

std::span<const OptimizerPass> optimizer_pass_table() { return kPassTable; }

const NameSet& empty_name_set() {
  // A static, because contexts keep references to this set and those must stay valid however long
  // a run lasts.
  static const NameSet empty;
  return empty;
}

const NameSet& aggregate_fusion_pass_names() {
  // Each string must equal a name in kPassTable letter for letter. A name that matches no row
  // skips nothing and raises no error, so rename a pass in both places.
  static const NameSet names = {"fuse_anchored_edge_count",      "fuse_count_short_circuits",
                                "fuse_optional_match_aggregate", "fuse_match_return_aggregate",
                                "fuse_match_with_aggregate",     "fuse_match_with_aggregate_top_k",
                                "fuse_node_scan_aggregate",      "fuse_node_scan_top_k"};
  return names;
}

void run_pass_table(std::span<const OptimizerPass> table, CypherQuery& query,
                    const OptimizerContext& context) {
  // Tags left from an earlier run are dropped first, so the list describes this run only, with or
  // without EXPLAIN.
  query.optimizer_tags.clear();
  for (const OptimizerPass& pass : table) {
    // The table's string_view is looked up directly, without building a std::string for each pass.
    if (!context.skip_passes.empty() && context.skip_passes.contains(pass.name)) continue;
    if (!query.explain) {
      pass.run(query, context);
      continue;
    }
    // A change is seen only through the rendered text: a pass that alters something the renderer
    // does not print gets no tag. This costs two renderings for each pass run, 76 when none is
    // skipped.
    const std::string before = render_clauses(query.clauses);
    pass.run(query, context);
    if (render_clauses(query.clauses) != before) query.optimizer_tags.emplace_back(pass.name);
  }
}

void run_optimizer_passes(CypherQuery& query, const OptimizerContext& context) {
  run_pass_table(kPassTable, query, context);
}

void optimize_query(CypherQuery& query, const DirGraph& graph, const QueryParams& parameters,
                    const NameSet& skip_passes) {
  // The context holds references to the arguments and lives on this stack frame, which is enough
  // because the run ends before the function returns. The two call-body flags keep their false
  // defaults.
  const OptimizerContext context{graph, parameters, skip_passes, empty_name_set(),
                                 empty_name_set()};
  run_optimizer_passes(query, context);
}

// One walk over the clauses with `ret` as its state: null before the RETURN, set after it. Any
// early return leaves the flag as it was, so it is set only once the whole list has passed. MATCH
// (n) RETURN n.x LIMIT 5 is marked; the same query returning n, or with a second RETURN, is not.
void mark_return_lazy_eligible(CypherQuery& query) {
  Clause::Return* ret = nullptr;
  for (Clause& clause : query.clauses) {
    if (is_writing_kind(clause)) return;
    if (auto* r = clause.as<Clause::Return>()) {
      if (ret != nullptr) return;  // two RETURN clauses
      ret = r;
      continue;
    }
    // Past the RETURN only SKIP and LIMIT may follow, so even a further MATCH rules the query out.
    if (ret != nullptr) {
      if (!clause.is<Clause::Skip>() && !clause.is<Clause::Limit>()) return;
      continue;
    }
    // Both kinds of match carry the same clause type, so one pointer serves the WHERE test for
    // either.
    const MatchClause* match = nullptr;
    if (const auto* m = clause.as<Clause::Match>()) match = &m->clause;
    if (const auto* m = clause.as<Clause::OptionalMatch>()) match = &m->clause;
    if (match != nullptr) {
      if (match->where_clause) return;
    } else if (!clause.is<Clause::Skip>() && !clause.is<Clause::Limit>()) {
      return;
    }
  }
  if (ret == nullptr) return;
  const ReturnClause& r = ret->clause;
  if (r.distinct || r.having) return;
  // The item's outermost expression must itself be the property access: n.x passes, while a call
  // or a sum built on n.x does not.
  for (const ReturnItem& item : r.items) {
    if (!item.expression.is<Expression::PropertyAccess>()) return;
  }
  ret->clause.lazy_eligible = true;
}

}  // namespace tarnel::engine::cypher
