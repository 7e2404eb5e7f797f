// The grouped-aggregate fusions: which queries become which fused clause with which fields
// (plans compared as debug text), and that the fused plans give the unfused rows through the
// read-only entry.

#include "engine/graph/cypher/optimizer/fusion/aggregate/grouped_aggregate_passes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/graph/cypher/optimizer/pass_runner.h"
#include "tests/engine/graph/cypher/optimizer/plan_edits.h"
#include "tests/engine/graph/cypher/optimizer/planner_graph.h"

namespace tarnel::engine::cypher {
namespace grouped_aggregate_passes_tests {
namespace {

using testing::edited_plan;
using testing::expect_same_results;
using testing::parsed_plan;
using testing::Rewrite;

// Authors 0-3 (Ann, Bob, Cy, Di) and Papers 4-8 (p4 .. p8, years 2000 + i). WROTE (Author to Paper
// by its record): 0→4 twice, 0→5, 0→6, 1→4, 1→7, 2→4, 3→8; CITES (Paper to Paper): 5→4, 6→4, 7→4,
// 6→5, 8→5, 7→6; REVIEWED (a record without endpoint types): 1→5, 2→5, 2→6. With `secondary`,
// Paper 4 also carries the label Classic.
std::shared_ptr<DirGraph> library_graph(bool secondary) {
  // Node indexes follow the order of the add_node calls, so the authors must be added before the
  // papers for the edge lists below to point at the right nodes.
  fixtures::ContainerDescription g;
  const char* const authors[] = {"Ann", "Bob", "Cy", "Di"};
  for (std::int64_t i = 0; i < 4; ++i) {
    testing::add_node(g, "Author", i, {{"name", Value::string(authors[i])}});
  }
  for (std::int64_t i = 4; i < 9; ++i) {
    testing::add_node(
        g, "Paper", i,
        {{"name", Value::string("p" + std::to_string(i))}, {"year", Value::int64(2000 + i)}});
  }
  // The doubled 0→4 edge separates plain from distinct counts: Ann has four WROTE edges but three
  // distinct papers. Without it, a fusion that mixed up the two would give the same rows.
  for (const auto& [s, t] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {0, 4}, {0, 4}, {0, 5}, {0, 6}, {1, 4}, {1, 7}, {2, 4}, {3, 8}}) {
    testing::add_edge(g, s, t, "WROTE");
  }
  for (const auto& [s, t] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {5, 4}, {6, 4}, {7, 4}, {6, 5}, {8, 5}, {7, 6}}) {
    testing::add_edge(g, s, t, "CITES");
  }
  for (const auto& [s, t] :
       std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 5}, {2, 5}, {2, 6}}) {
    testing::add_edge(g, s, t, "REVIEWED");
  }
  // Tests on implied labels rest on these records. WROTE guarantees a Paper at its target, while
  // the empty REVIEWED record guarantees nothing, even though its edges here all run from authors
  // to papers.
  g.extra_metadata.push_back(
      R"("connection_type_metadata":{"WROTE":{"source_type":"Author","target_type":"Paper"},)"
      R"("CITES":{"source_type":"Paper","target_type":"Paper"},"REVIEWED":{}})");
  if (secondary) g.secondary_labels = fixtures::secondary_labels_payload({{"Classic", {4}}});
  return testing::open_container(g);
}

const DirGraph& library() {
  static const auto graph = library_graph(false);
  return *graph;
}

// Kept apart from library() because the mere presence of a secondary label can block a fusion, and
// the other tests expect theirs to happen.
const DirGraph& library_with_labels() {
  static const auto graph = library_graph(true);
  return *graph;
}

void expect_rewrites(std::string_view row, const std::vector<Rewrite>& cases,
                     const DirGraph& graph = library(), const QueryParams& params = {}) {
  testing::expect_rewrites(graph, row, cases, params);
}

// Both the index and the clause kind are checked: a wrong position or type throws, so a mistake in
// an expected plan cannot pass unnoticed.
template <class T>
T& clause_at(CypherQuery& q, std::size_t i) {
  return std::get<T>(q.clauses.at(i).kind);
}

// Clauses `first` .. `last` replaced by `fused`.
void replace(CypherQuery& q, std::size_t first, std::size_t last, Clause fused) {
  // The slot at first is kept and overwritten, and the rest of the range is erased. With first 0
  // and last 2, clauses 1 and 2 go and the fused clause lands at 0. This invalidates references to
  // the clauses from first + 1 on and changes the one at first, so callers copy what they need
  // beforehand.
  q.clauses.erase(q.clauses.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                  q.clauses.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  q.clauses[first] = std::move(fused);
}

// The plan with the OPTIONAL MATCH at `at` and the WITH or RETURN after it fused.
std::string optional_fused(const char* text, std::size_t at) {
  return edited_plan(text, [at](CypherQuery& q) {
    Clause::FusedOptionalMatchAggregate fused;
    fused.match_clause = clause_at<Clause::OptionalMatch>(q, at).clause;
    // A WITH is taken over whole. A RETURN is translated into a WITH field by field, and its
    // HAVING becomes the WHERE of that WITH, since both filter after the aggregation.
    if (auto* with = q.clauses.at(at + 1).as<Clause::With>()) {
      fused.with_clause = with->clause;
    } else {
      const ReturnClause& ret = clause_at<Clause::Return>(q, at + 1).clause;
      fused.with_clause.items = ret.items;
      fused.with_clause.distinct = ret.distinct;
      fused.with_clause.group_limit_hint = ret.group_limit_hint;
      if (ret.having) fused.with_clause.where_clause = WhereClause{*ret.having};
    }
    // This must come last, because with and ret point into the clauses that are erased here.
    replace(q, at, at + 1, Clause(std::move(fused)));
  });
}

// An ItemTopK holds the position of the ordering item in the RETURN list, whether the order is
// descending, and the limit. {1, true, 5} is the second item, descending, limit 5. With top_k the
// fused clause takes over the ordering and the limit; with candidate_emit the ORDER BY and LIMIT
// stay in the plan.
struct ReturnFusion {
  std::optional<ItemTopK> top_k;
  std::optional<ItemTopK> candidate_emit;
  bool distinct_count = false;
};

// The plan with the leading MATCH and RETURN fused; a `top_k` also drops ORDER BY and LIMIT.
std::string return_fused(const char* text, ReturnFusion fusion = {}) {
  return edited_plan(text, [&](CypherQuery& q) {
    Clause::FusedMatchReturnAggregate fused;
    fused.match_clause = clause_at<Clause::Match>(q, 0).clause;
    fused.return_clause = clause_at<Clause::Return>(q, 1).clause;
    fused.top_k = fusion.top_k;
    fused.candidate_emit = fusion.candidate_emit;
    fused.distinct_count = fusion.distinct_count;
    replace(q, 0, 1, Clause(std::move(fused)));
    // After the replacement the fused clause is at 0, so ORDER BY and LIMIT are at 1 and 2. A
    // query given with a top_k must therefore have both, directly after the RETURN.
    if (fusion.top_k) q.clauses.erase(q.clauses.begin() + 1, q.clauses.begin() + 3);
  });
}

// AggregateTopK puts the limit first and the descending flag second, unlike ItemTopK, and carries
// no item position. Setting top_k here removes no clause from the expected plan: ORDER BY and
// LIMIT remain behind the fused WITH.
struct WithFusion {
  bool second_match = false;
  std::optional<AggregateTopK> top_k;
  bool distinct_count = false;
};

// The plan with the leading MATCH (and a second one) and the WITH fused.
std::string with_fused(const char* text, WithFusion fusion = {}) {
  return edited_plan(text, [&](CypherQuery& q) {
    Clause::FusedMatchWithAggregate fused;
    fused.match_clause = clause_at<Clause::Match>(q, 0).clause;
    // A second MATCH pushes the WITH from position 1 to 2, and the replaced range grows with it.
    const std::size_t with_at = fusion.second_match ? 2 : 1;
    if (fusion.second_match) fused.secondary_match = clause_at<Clause::Match>(q, 1).clause;
    fused.with_clause = clause_at<Clause::With>(q, with_at).clause;
    fused.top_k = fusion.top_k;
    fused.distinct_count = fusion.distinct_count;
    replace(q, 0, with_at, Clause(std::move(fused)));
  });
}

// The plan with the leading MATCH, its WHERE (when `where` says so) and the RETURN fused.
enum class Where { None, Kept, Dropped };
// Kept and Dropped both remove the WHERE at position 1 and take the RETURN from 2. They differ in
// whether the predicate is copied into the fused clause. Dropped fits a WHERE that only repeats
// the pattern's own property map.
std::string scan_fused(const char* text, Where where = Where::None) {
  return edited_plan(text, [&](CypherQuery& q) {
    Clause::FusedNodeScanAggregate fused;
    fused.match_clause = clause_at<Clause::Match>(q, 0).clause;
    std::size_t return_at = 1;
    if (where != Where::None) {
      if (where == Where::Kept)
        fused.where_predicate = clause_at<Clause::Where>(q, 1).clause.predicate;
      return_at = 2;
    }
    fused.return_clause = clause_at<Clause::Return>(q, return_at).clause;
    replace(q, 0, return_at, Clause(std::move(fused)));
  });
}

// The expected plan is the parsed query itself, so any edit by the pass shows up as a difference.
Rewrite unchanged(const char* name, const char* query) { return {name, query, parsed_plan(query)}; }

// The named pass changes each query (EXPLAIN records it), and the rows with and without it agree.
void expect_fused_rows(const char* pass, const std::vector<std::string>& queries,
                       bool any_order = true) {
  // Comparing rows proves nothing if the pass never fires, so each query must first be shown to be
  // changed by it.
  for (const std::string& query : queries) {
    EXPECT_TRUE(testing::pass_changed(library(), query, pass)) << query;
  }
  expect_same_results(library(), {pass}, queries, any_order);
}

// The fused clause counts matches per outer row, so the grouping keys must come from variables
// bound before the OPTIONAL MATCH, and the aggregates must be plain counts.
TEST(FuseOptionalMatchAggregate, CountsPerOuterRow) {
  const char* const with_counts =
      "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) WITH a, count(p) AS n, count(*) AS r "
      "RETURN a.name, n, r";
  const char* const return_counts =
      "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) RETURN a.name, count(p) * 2 AS twice";
  // The HAVING uses the alias n, which still has a meaning once the clause is rewritten as a WITH.
  // The variant below that repeats count(p) in its HAVING is left alone.
  const char* const having =
      "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) RETURN a.name AS name, count(p) AS n "
      "HAVING n > 1";
  // The UNWIND shifts the OPTIONAL MATCH to position 2. The key x comes from the UNWIND and not
  // from a node, and several outer rows share each x, so their counts must be added up.
  const char* const after_unwind =
      "UNWIND [1, 2] AS x MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) WITH x, count(p) AS n "
      "RETURN x, n";
  // The two endings have different limits: RETURN may group by a.name, while a WITH must group by
  // plain variables. Arithmetic on a count is accepted, as in count(p) * 2, but not when the
  // expression also reads a variable of the optional part, as size(p.name) does. An edge variable
  // bound earlier, a second pattern, a WHERE on the optional part or a missing key each stop the
  // fusion.
  expect_rewrites(
      "fuse_optional_match_aggregate",
      {
          {"WITH keys and counts", with_counts, optional_fused(with_counts, 1)},
          {"RETURN with a computed count", return_counts, optional_fused(return_counts, 1)},
          {"HAVING becomes the WHERE", having, optional_fused(having, 1)},
          {"an UNWIND alias is outer", after_unwind, optional_fused(after_unwind, 2)},
          unchanged("its own WHERE",
                    "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) WHERE p.year > 2005 "
                    "RETURN a.name, count(p)"),
          unchanged("a HAVING that repeats the count",
                    "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) RETURN a.name, count(p) "
                    "HAVING count(p) > 1"),
          unchanged("sum is not a count",
                    "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) RETURN a, sum(p.year)"),
          unchanged("a DISTINCT count",
                    "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) RETURN a, count(DISTINCT "
                    "p)"),
          unchanged("a key on a new variable",
                    "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) RETURN p.name, count(*)"),
          unchanged("a new variable as key",
                    "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) WITH p, count(*) AS n "
                    "RETURN p, n"),
          unchanged("a WITH key that is not a variable",
                    "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) WITH a.name AS name, "
                    "count(p) AS n RETURN name, n"),
          unchanged("a new variable outside the count",
                    "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) RETURN a, count(p) + "
                    "size(p.name) AS z"),
          unchanged("an outer edge variable",
                    "MATCH (a:Author)-[w:WROTE]->(p) OPTIONAL MATCH (a)-[w]->(q) RETURN a, "
                    "count(q)"),
          unchanged("no key", "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) RETURN count(p)"),
          unchanged("two patterns",
                    "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p), (p)<-[:CITES]-(c) RETURN "
                    "a, count(c)"),
      });
}

// Outer rows without a match must survive with a count of 0. In the citation query p4, p5 and p6
// get 3, 2 and 1, while p7 and p8 have no citing paper and must still appear with 0. In the UNWIND
// query Bob adds 1 and Cy 2, so both values of x give 3.
TEST(FuseOptionalMatchAggregate, KeepsTheRows) {
  expect_fused_rows(
      "fuse_optional_match_aggregate",
      {"MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) WITH a, count(p) AS n, count(*) AS r "
       "RETURN a.name, n, r",
       "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) RETURN a.name, count(p) * 2 AS twice, "
       "count(*) + count(p) AS both",
       "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) RETURN a.name AS name, count(p) AS n "
       "HAVING n > 1",
       "MATCH (p:Paper) OPTIONAL MATCH (p)<-[:CITES]-(c)<-[:WROTE]-(w) RETURN p.name, count(w) AS "
       "n ORDER BY n DESC, p.name",
       "UNWIND [1, 2] AS x MATCH (a:Author) OPTIONAL MATCH (a)-[:REVIEWED]->(p) WITH x, count(p) "
       "AS "
       "n RETURN x, n ORDER BY x",
       "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) WITH a AS x, count(p) AS n RETURN "
       "x.name, "
       "n"});
  // Left unfused, and still answered.
  expect_same_results(library(), {"fuse_optional_match_aggregate"},
                      {"MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) RETURN a.name AS name, "
                       "count(p) AS n HAVING count(p) > 1",
                       "MATCH (a:Author) OPTIONAL MATCH (a)-[:WROTE]->(p) WITH p, count(*) AS n "
                       "RETURN p.name, n"},
                      true);
}

// Groups by one node of the pattern. The simple cases compare the fused clause alone, and the
// ordered ones also fix whether the sort and limit move into it. Queries on the W type have no
// edges in this graph, as only the plan is compared here.
TEST(FuseMatchReturnAggregate, GroupsByAnEndpoint) {
  const char* const by_author = "MATCH (a:Author)-[:WROTE]->(b) RETURN a, count(b)";
  const char* const by_name = "MATCH (a:Author)-[w:WROTE]->(b) RETURN a.name, count(w) AS n";
  const char* const two_hops =
      "MATCH (a:Author)-[:WROTE]->(p)<-[:CITES]-(c) RETURN a, count(*) AS n";
  // Without any key there is a single group, and this still fuses.
  const char* const star_only = "MATCH (a)-[:WROTE]->(b) RETURN count(*)";
  // The Author label on a is what allows the distinct count. The same query with a bare group node
  // is among the unchanged cases.
  const char* const distinct = "MATCH (a:Author)-[:REVIEWED]->(b) RETURN a, count(DISTINCT b) AS n";
  // The sole ordering item is the count, so the limit can be applied inside the fused clause and
  // ORDER BY and LIMIT disappear.
  const char* const top = "MATCH (a)-[:W]->(b) RETURN a, count(b) ORDER BY count(b) DESC LIMIT 5";
  // The second sort key a.name can decide between equal counts, so the fused clause only narrows
  // the candidates and the final ORDER BY and LIMIT still run.
  const char* const candidates =
      "MATCH (a)-[:W]->(b) RETURN a, count(b) ORDER BY count(b) DESC, a.name LIMIT 5";
  // The alias n has to be traced back to the second RETURN item, and the missing DESC gives a
  // false flag: {1, false, 3}.
  const char* const by_alias =
      "MATCH (a)-[:W]->(b) RETURN a.name, count(b) AS n ORDER BY n LIMIT 3";
  // The aggregation is still fused for a limit of 0, a negative one or a parameter, but no limit
  // is moved and ORDER BY and LIMIT stay in the plan.
  const char* const zero = "MATCH (a)-[:W]->(b) RETURN a, count(b) ORDER BY count(b) DESC LIMIT 0";
  const char* const negative =
      "MATCH (a)-[:W]->(b) RETURN a, count(b) ORDER BY count(b) DESC LIMIT -1";
  const char* const parameter =
      "MATCH (a)-[:W]->(b) RETURN a, count(b) ORDER BY count(b) DESC LIMIT $k";
  // Ordering by the key says nothing about the size of the counts, so only the aggregation fuses.
  const char* const by_key = "MATCH (a)-[:W]->(b) RETURN a.name, count(b) ORDER BY a.name LIMIT 3";
  // The key must be one variable in one form: a node or its property, never both. A property key
  // works over one hop but not over two. A distinct count must not share the list with a plain
  // one, and it must count the far node, not the edge. Even an empty map on the edge prevents the
  // fusion, as does a WHERE between MATCH and RETURN.
  expect_rewrites(
      "fuse_match_return_aggregate",
      {
          {"node key", by_author, return_fused(by_author)},
          {"property key and edge count", by_name, return_fused(by_name)},
          {"two hops", two_hops, return_fused(two_hops)},
          {"count(*) alone", star_only, return_fused(star_only)},
          {"distinct count of a labelled group", distinct,
           return_fused(distinct, {std::nullopt, std::nullopt, true})},
          {"one ORDER BY item: top_k", top,
           return_fused(top, {ItemTopK{1, true, 5}, std::nullopt})},
          {"two ORDER BY items: candidate_emit", candidates,
           return_fused(candidates, {std::nullopt, ItemTopK{1, true, 5}})},
          {"ORDER BY an alias", by_alias,
           return_fused(by_alias, {ItemTopK{1, false, 3}, std::nullopt})},
          {"LIMIT 0", zero, return_fused(zero)},
          {"negative LIMIT", negative, return_fused(negative)},
          {"LIMIT parameter", parameter, return_fused(parameter)},
          {"ORDER BY a key", by_key, return_fused(by_key)},
          unchanged("repeated variable", "MATCH (a)-[r]->(a) RETURN a, count(r)"),
          unchanged("sum", "MATCH (a)-[:W]->(b) RETURN a, sum(b.x)"),
          unchanged("DISTINCT RETURN", "MATCH (a)-[:W]->(b) RETURN DISTINCT a, count(b)"),
          unchanged("keys on two variables", "MATCH (a)-[:W]->(b) RETURN a, b.name, count(*)"),
          unchanged("mixed key forms", "MATCH (a)-[:W]->(b) RETURN a, a.name, count(b)"),
          unchanged("property key over two hops",
                    "MATCH (a)-[:W]->(p)<-[:C]-(c) RETURN a.name, count(c)"),
          unchanged("counting the group", "MATCH (a)-[:W]->(b) RETURN a, count(a)"),
          unchanged("DISTINCT count of the edge",
                    "MATCH (a:Author)-[r:W]->(b) RETURN a, count(DISTINCT r)"),
          unchanged("DISTINCT count of an unconstrained group",
                    "MATCH (a)-[:W]->(b) RETURN a, count(DISTINCT b)"),
          unchanged("DISTINCT and plain counts",
                    "MATCH (a:Author)-[:WROTE]->(b) RETURN a, count(DISTINCT b), count(*)"),
          unchanged("variable length", "MATCH (a)-[:W*1..2]->(b) RETURN a, count(b)"),
          unchanged("edge conditions", "MATCH (a)-[:W {x: 1}]->(b) RETURN a, count(b)"),
          unchanged("an empty edge map", "MATCH (a)-[:W {}]->(b) RETURN a, count(b)"),
          unchanged("a WHERE between", "MATCH (a)-[:W]->(b) WHERE b.x = 1 RETURN a, count(b)"),
      });
  // Classic is carried only as a secondary label of p4, and naming it on the counted node keeps
  // the query unfused, although the same query without that label fuses.
  expect_rewrites(
      "fuse_match_return_aggregate",
      {unchanged("a secondary label", "MATCH (a:Author)-[:WROTE]->(b:Classic) RETURN a, count(b)")},
      library_with_labels());
}

// The two-hop query checks multiplicity. Ann reaches p4 through two edges with three citing papers
// each, then two for p5 and one for p6, which makes 9. Bob and Cy get 3 each. Di's only paper has
// no citing paper, so she must have no row, unlike with an OPTIONAL MATCH. In the last query the
// counts 3 and 2 lead without a tie, so LIMIT 2 has one possible answer.
TEST(FuseMatchReturnAggregate, KeepsTheRows) {
  expect_fused_rows(
      "fuse_match_return_aggregate",
      {"MATCH (a:Author)-[:WROTE]->(b) RETURN a.name, count(b) AS n",
       "MATCH (a:Author)-[w:WROTE]->(b) RETURN a, count(w) AS n",
       "MATCH (a:Author)-[:WROTE]->(p)<-[:CITES]-(c) RETURN a, count(*) AS n",
       "MATCH (a:Author)-[:REVIEWED]->(b) RETURN a, count(DISTINCT b) AS n",
       "MATCH (a:Author)-[:WROTE]->(b) RETURN a, count(DISTINCT b) AS n, count(DISTINCT b) AS m",
       "MATCH (b:Paper)<-[:CITES]-(c) RETURN b.name, count(c) AS n ORDER BY n DESC LIMIT 2"},
      true);
}

// Form B is one MATCH before the WITH. Form A is two MATCH clauses that share a node, where the
// WITH groups by that shared node and counts the second hop.
TEST(FuseMatchWithAggregate, GroupsByANodeInAWith) {
  const char* const form_b =
      "MATCH (a:Author)-[:WROTE]->(b) WITH a, count(b) AS n RETURN a.name, n";
  // The Paper label on the group is accepted because the WROTE record already gives Paper as its
  // target type, so the label filters nothing out.
  const char* const typed_target =
      "MATCH (b)-[:WROTE]->(a:Paper) WITH a, count(b) AS n RETURN a.name, n";
  const char* const distinct =
      "MATCH (a:Author)-[:WROTE]->(b) WITH a, count(DISTINCT b) AS n RETURN a, n";
  // A property map on the group serves as the constraint that a distinct count needs, just as a
  // label does.
  const char* const distinct_conditions =
      "MATCH (a {name: 'Cy'})-[:REVIEWED]->(b) WITH a, count(DISTINCT b) AS n RETURN a, n";
  // The second MATCH starts at the right node b of the first hop. The next query starts at its
  // left node a instead, and both must be recognised.
  const char* const form_a =
      "MATCH (a)-[:WROTE]->(b) MATCH (b)-[r2:CITES]->(c) WITH b, count(r2) AS n RETURN b, n";
  const char* const form_a_left =
      "MATCH (a)-[:WROTE]->(b) MATCH (a)-[r2:REVIEWED]->(c) WITH a, count(*) AS n RETURN a, n";
  // The braces after the text fill WithFusion in order: second MATCH, top_k, distinct count. A
  // Paper label at the end of REVIEWED is refused, as its record names no endpoint types, and so
  // is an Author label at the target end of WROTE. In form A, counting the first edge, reusing the
  // far node of the first hop or grouping by the far node c leaves the plan as it was.
  expect_rewrites(
      "fuse_match_with_aggregate",
      {
          {"form B", form_b, with_fused(form_b)},
          {"a group label the connection type implies", typed_target, with_fused(typed_target)},
          {"DISTINCT count", distinct, with_fused(distinct, {false, std::nullopt, true})},
          {"DISTINCT count of a group with conditions", distinct_conditions,
           with_fused(distinct_conditions, {false, std::nullopt, true})},
          unchanged("DISTINCT count of an unconstrained group",
                    "MATCH (a)-[:WROTE]->(b) WITH a, count(DISTINCT b) AS n RETURN a, n"),
          unchanged("DISTINCT and plain counts",
                    "MATCH (a:Author)-[:WROTE]->(b) WITH a, count(DISTINCT b) AS n, count(b) AS m "
                    "RETURN a, n, m"),
          {"form A joined on the right node", form_a, with_fused(form_a, {true, std::nullopt})},
          {"form A joined on the left node", form_a_left,
           with_fused(form_a_left, {true, std::nullopt})},
          unchanged("a group label the record does not imply",
                    "MATCH (b)-[:REVIEWED]->(a:Paper) WITH a, count(b) AS n RETURN a, n"),
          unchanged("a group label on the wrong end",
                    "MATCH (b)-[:WROTE]->(a:Author) WITH a, count(b) AS n RETURN a, n"),
          unchanged("extra labels",
                    "MATCH (a:Author:Paper)-[:WROTE]->(b) WITH a, count(b) AS n RETURN a, n"),
          unchanged("label alternatives",
                    "MATCH (a)-[:WROTE]->(b:Paper|Author) WITH a, count(b) AS n RETURN a, n"),
          unchanged("conditions on the right node",
                    "MATCH (a)-[:WROTE]->(b {year: 2004}) WITH a, count(b) AS n RETURN a, n"),
          unchanged("a DISTINCT WITH",
                    "MATCH (a)-[:WROTE]->(b) WITH DISTINCT a, count(b) AS n RETURN a, n"),
          unchanged("a property key",
                    "MATCH (a)-[:WROTE]->(b) WITH a.name AS name, count(b) AS n RETURN name, n"),
          unchanged("collect", "MATCH (a)-[:WROTE]->(b) WITH a, collect(b) AS bs RETURN a, bs"),
          unchanged("the same node at both ends",
                    "MATCH (a)-[r:CITES]->(a) WITH a, count(r) AS n RETURN a, n"),
          unchanged("form A counting the first edge",
                    "MATCH (a)-[w:WROTE]->(b) MATCH (b)-[r2:CITES]->(c) WITH b, count(w) AS n "
                    "RETURN b, n"),
          unchanged("form A with a far node of the first hop",
                    "MATCH (a)-[:CITES]->(b) MATCH (b)-[r2:CITES]->(a) WITH b, count(r2) AS n "
                    "RETURN b, n"),
          unchanged("form A grouped by the far node",
                    "MATCH (a)-[:WROTE]->(b) MATCH (b)-[r2:CITES]->(c) WITH c, count(r2) AS n "
                    "RETURN c, n"),
      });
  expect_rewrites("fuse_match_with_aggregate",
                  {unchanged("a secondary label",
                             "MATCH (a)-[:WROTE]->(b:Classic) WITH a, count(b) AS n RETURN a, n")},
                  library_with_labels());
}

// Form A has to multiply the two hops. Bob has two WROTE edges and one REVIEWED edge, giving 2
// rows; Cy has one and two, also giving 2. Ann and Di reviewed nothing and must have no row. When
// joined on b, p4 is missing although it has authors, because it cites nothing.
TEST(FuseMatchWithAggregate, KeepsTheRows) {
  expect_fused_rows(
      "fuse_match_with_aggregate",
      {"MATCH (a:Author)-[:WROTE]->(b) WITH a, count(b) AS n RETURN a.name, n",
       "MATCH (b)-[:WROTE]->(a:Paper) WITH a, count(b) AS n RETURN a.name, n",
       "MATCH (a:Author)-[:WROTE]->(b) WITH a, count(DISTINCT b) AS n RETURN a.name, n",
       "MATCH (a {name: 'Cy'})-[:REVIEWED]->(b) WITH a, count(DISTINCT b) AS n RETURN a.name, n",
       "MATCH (a)-[:WROTE]->(b) MATCH (b)-[r2:CITES]->(c) WITH b, count(r2) AS n RETURN b.name, n",
       "MATCH (a)-[:WROTE]->(b) MATCH (a)-[r2:REVIEWED]->(c) WITH a, count(*) AS n RETURN a.name, "
       "n"},
      true);
}

// This pass works on the clause left by fuse_match_with_aggregate, so the two have to run in this
// order. It copies the sort direction and the limit into that clause.
TEST(FuseMatchWithAggregateTopK, TakesTheLimitOfTheFinalList) {
  const char* const top =
      "MATCH (a)-[:W]->(b) WITH a, count(b) AS n RETURN a.name, n ORDER BY n DESC LIMIT 10";
  const char* const ascending =
      "MATCH (a)-[:W]->(b) WITH a, count(b) AS n RETURN a, n ORDER BY n LIMIT 2";
  // An empty top_k means that the second pass must leave the first one's result untouched. The
  // comparison covers the whole plan, so it also shows that ORDER BY and LIMIT stay.
  const auto both_rows = [](const char* text, std::optional<AggregateTopK> top_k) {
    CypherQuery q = testing::parse_query(text);
    testing::run_row("fuse_match_with_aggregate", q, library());
    testing::run_row("fuse_match_with_aggregate_top_k", q, library());
    EXPECT_EQ(render_clauses(q.clauses), with_fused(text, {false, top_k})) << text;
  };
  both_rows(top, AggregateTopK{10, true});
  both_rows(ascending, AggregateTopK{2, false});
  // The WHERE filters groups after the count. Cutting to ten groups beforehand could keep some
  // that fail it and lose others that pass, leaving too few rows.
  both_rows(
      "MATCH (a)-[:W]->(b) WITH a, count(b) AS n WHERE a.name STARTS WITH 'x' RETURN "
      "a.name, n ORDER BY n DESC LIMIT 10",
      std::nullopt);
  // A HAVING on the final list filters in the same way, so the limit may not be applied ahead of
  // it either.
  both_rows(
      "MATCH (a)-[:W]->(b) WITH a, count(b) AS n RETURN a.name, n HAVING a.name > 'b' "
      "ORDER BY n DESC LIMIT 10",
      std::nullopt);
  // The limit is not a literal number in the query, so none is recorded.
  both_rows("MATCH (a)-[:W]->(b) WITH a, count(b) AS n RETURN a.name, n ORDER BY n DESC LIMIT $k",
            std::nullopt);
  // Sorting by name needs every group, since the three first names may have any counts.
  both_rows("MATCH (a)-[:W]->(b) WITH a, count(b) AS n RETURN a.name, n ORDER BY a.name LIMIT 3",
            std::nullopt);
  // DISTINCT merges equal counts after the cut. With counts 1, 1, 1, 2 and 3, the three lowest
  // groups would give the single row 1 where three rows are due.
  both_rows("MATCH (a)-[:W]->(b) WITH a, count(b) AS n RETURN DISTINCT n ORDER BY n LIMIT 3",
            std::nullopt);
  // The WITH passes on only a and n, so b.name does not read the group or its count.
  both_rows("MATCH (a)-[:W]->(b) WITH a, count(b) AS n RETURN b.name, n ORDER BY n LIMIT 3",
            std::nullopt);
  // The WITH computes a second aggregate here, and the limit is taken only for a single count.
  both_rows(
      "MATCH (a)-[:W]->(b) WITH a, count(b) AS n, count(*) AS m RETURN a, n ORDER BY n "
      "LIMIT 3",
      std::nullopt);
  // Without a fused WITH the row changes nothing.
  const char* const plain =
      "MATCH (a)-[:W]->(b) WITH a, collect(b) AS n RETURN a, n ORDER BY n LIMIT 2";
  expect_rewrites("fuse_match_with_aggregate_top_k", {unchanged("no fused clause", plain)});
}

// Typed peers on an in-memory graph take the counting path that applies the limit.
TEST(FuseMatchWithAggregateTopK, KeepsTheRows) {
  // Row order is compared too, as the limit must keep the right groups in the right order. Neither
  // query has a tie: the citations give p4 with 3 and p5 with 2 ahead of p6 with 1, and the
  // authors give Ann with 4 and Bob with 2 ahead of Cy and Di with 1.
  expect_fused_rows(
      "fuse_match_with_aggregate_top_k",
      {"MATCH (b:Paper)-[:CITES]->(a:Paper) WITH a, count(b) AS n RETURN a.name, n ORDER BY n "
       "DESC LIMIT 2",
       "MATCH (a:Author)-[:WROTE]->(b:Paper) WITH a, count(b) AS n RETURN a.name, n ORDER BY n "
       "DESC LIMIT 2"},
      false);
}

TEST(FuseNodeScanAggregate, AggregatesOverOneNodeScan) {
  const char* const plain = "MATCH (p:Paper) RETURN p.year, count(*) AS c, avg(p.year) AS y";
  const char* const where = "MATCH (p:Paper) WHERE p.year > 2005 RETURN max(p.name)";
  // The WHERE repeats the condition of the property map, so the expected clause carries no
  // predicate while the map stays in its pattern.
  const char* const implied = "MATCH (p:Paper {year: 2004}) WHERE p.year = 2004 RETURN count(p)";
  // No label is needed: the scan also fuses when only a property map narrows the node.
  const char* const conditions = "MATCH (n {age: 3}) RETURN count(n)";
  // DISTINCT appears twice with different meanings, once on the result rows and once inside the
  // count, and both are accepted.
  const char* const distinct = "MATCH (p) RETURN DISTINCT count(DISTINCT p.year) AS c";
  const char* const collect = "MATCH (p) RETURN collect(p.name)";
  const char* const collect_distinct = "MATCH (p:Paper) RETURN p.year, collect(DISTINCT p.name)";
  // Each aggregate must be a whole RETURN item, so count(p) + 1 is left alone, whereas keys may be
  // expressions. DISTINCT is accepted in count of a value and in collect, but not in sum or
  // count(*). A test on p.id keeps the query out of this fusion, and a named path does so even
  // with a single node.
  expect_rewrites(
      "fuse_node_scan_aggregate",
      {
          {"keys and aggregates", plain, scan_fused(plain)},
          {"a WHERE becomes the predicate", where, scan_fused(where, Where::Kept)},
          {"a WHERE the pattern restates", implied, scan_fused(implied, Where::Dropped)},
          {"property conditions", conditions, scan_fused(conditions)},
          {"DISTINCT count of a value", distinct, scan_fused(distinct)},
          unchanged("an id test", "MATCH (p) WHERE p.id = 7 RETURN count(p)"),
          {"collect", collect, scan_fused(collect)},
          {"DISTINCT collect", collect_distinct, scan_fused(collect_distinct)},
          unchanged("DISTINCT count(*)", "MATCH (p) RETURN count(DISTINCT *)"),
          unchanged("DISTINCT sum", "MATCH (p) RETURN sum(DISTINCT p.year)"),
          unchanged("a computed aggregate", "MATCH (p) RETURN count(p) + 1"),
          unchanged("no aggregate", "MATCH (p) RETURN p.name"),
          unchanged("an edge", "MATCH (p)-[:CITES]->(q) RETURN count(q)"),
          unchanged("two patterns", "MATCH (p), (q) RETURN count(q)"),
          unchanged("a path", "MATCH x = (p) RETURN count(p)"),
      });
}

// The years run from 2004 to 2008, so the parity key gives three even years with sum 6018 and two
// odd ones with sum 4012. The filtered query sees p6, p7 and p8 and must return p8 and 2006. The
// implied condition leaves only p4, a count of 1.
TEST(FuseNodeScanAggregate, KeepsTheRows) {
  expect_fused_rows("fuse_node_scan_aggregate",
                    {"MATCH (p:Paper) RETURN p.year % 2 AS odd, count(*) AS c, sum(p.year) AS s",
                     "MATCH (p:Paper) WHERE p.year > 2005 RETURN max(p.name), min(p.year)",
                     "MATCH (p:Paper {year: 2004}) WHERE p.year = 2004 RETURN count(p)",
                     "MATCH (p:Paper) RETURN p.year % 2 AS odd, collect(p.name) AS names, "
                     "collect(DISTINCT p.year) AS years"},
                    true);
}

// A CALL { } body that reads an imported variable runs once per outer row: the driver keeps it
// unfused. A body that imports nothing is fused like a query.
TEST(GroupedAggregateFusion, SkippedInACallBodyThatReadsImports) {
  // All passes run here, not a single named one, because the decision to skip a body is made by
  // the driver and not by the pass.
  const auto body_plan = [](const char* text) {
    CypherQuery q = testing::parse_query(text);
    const OptimizerContext context{
        library(), {}, empty_name_set(), empty_name_set(), empty_name_set()};
    run_optimizer_passes(q, context);
    // Only the top-level clauses are searched, and the first CALL found is rendered.
    for (const Clause& clause : q.clauses) {
      if (const auto* call = clause.as<Clause::CallSubquery>()) {
        return render_clauses(call->body->clauses);
      }
    }
    // The failure must be recorded here, because an empty string would satisfy the check that no
    // "Fused" text appears.
    ADD_FAILURE() << "no CALL { } in " << text;
    return std::string();
  };
  // Run on its own, this body would group by a for the single author handed in by the outer row.
  const char* const imports =
      "MATCH (a:Author) CALL (a) { OPTIONAL MATCH (a)-[:WROTE]->(p) WITH a, count(p) AS n "
      "RETURN n } RETURN a.name, n";
  const char* const standalone =
      "MATCH (x:Author) CALL { MATCH (a:Author)-[:WROTE]->(b) WITH a, count(b) AS n RETURN "
      "a.name AS name, n } RETURN x.name, name, n";
  // The bare prefix covers any fused clause, not just the optional-match one, whereas the
  // standalone body must show the specific clause expected for it.
  EXPECT_EQ(body_plan(imports).find("Fused"), std::string::npos) << body_plan(imports);
  EXPECT_NE(body_plan(standalone).find("FusedMatchWithAggregate"), std::string::npos)
      << body_plan(standalone);
  // With imports the body is still evaluated once per author, so the rows must be the same whether
  // or not the pass is enabled.
  expect_same_results(library(), {"fuse_optional_match_aggregate"}, {imports}, true);
}

}  // namespace
}  // namespace grouped_aggregate_passes_tests
}  // namespace tarnel::engine::cypher
