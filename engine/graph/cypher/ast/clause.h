#pragma once
// The syntax tree of one statement: `CypherQuery`, the `Clause` tagged union with its 39 kinds, and
// every record a kind carries.
//
// Kinds 0 to 21 come from the parser; kinds 22 to 38 are fused plan clauses that only optimiser
// passes produce, each replacing a run of parsed clauses. A statement with UNION, INTERSECT or
// EXCEPT keeps its left side in `clauses`, ending with the `Union` clause that holds the right
// side, which may itself end with a further `Union` clause.
//
// All types are plain values with exclusive ownership; copies are deep. Copy and release of a query
// work on chains of any length without exhausting the thread's stack.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/graph/cypher/ast/box.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/ast/schema_command.h"

namespace tarnel::engine::cypher {

struct Clause;
struct CypherQuery;

enum class OutputFormat : std::uint8_t { Default = 0, Csv = 1 };
enum class SetOperationKind : std::uint8_t { Union = 0, Intersect = 1, Except = 2 };
enum class SpatialProbeKind : std::uint8_t { Location = 0, Centroid = 1 };

struct WhereClause {
  Predicate predicate;
};

struct DistinctNodeHint {
  std::string var;
  bool aggregate_only = false;
};

struct MatchClause {
  std::vector<Pattern> patterns;
  std::vector<PathAssignment> path_assignments;
  std::optional<std::uint64_t> limit_hint;
  std::optional<DistinctNodeHint> distinct_node_hint;
  std::optional<WhereClause> where_clause;
  std::vector<std::pair<std::string, std::uint32_t>> node_anchors;  // (variable, node index)
};

struct ReturnItem {
  Expression expression;
  std::optional<std::string> alias;
};

struct ReturnClause {
  std::vector<ReturnItem> items;
  bool distinct = false;
  std::optional<Predicate> having;
  bool lazy_eligible = false;
  std::optional<std::uint64_t> group_limit_hint;
};

struct WithClause {
  std::vector<ReturnItem> items;
  bool distinct = false;
  std::optional<WhereClause> where_clause;
  std::optional<std::uint64_t> group_limit_hint;
};

struct OrderByClause {
  std::vector<OrderItem> items;
};

struct SkipClause {
  Expression count;
};

struct LimitClause {
  Expression count;
};

struct UnwindClause {
  Expression expression;
  std::string alias;
  bool consume_source = false;
  // The most rows a LIMIT (after a SKIP) right behind this UNWIND keeps: later rows are never made.
  std::optional<std::uint64_t> row_cap;
};

struct LoadCsvClause {
  bool with_headers = false;
  Expression source;
  std::string variable;
  std::optional<std::uint8_t> field_terminator;
};

struct UnionClause {
  bool all = false;
  Box<CypherQuery> query;  // the right-hand side
  SetOperationKind kind = SetOperationKind::Union;
};

struct CreateNodePattern {
  std::optional<std::string> variable;
  std::optional<std::string> label;
  std::vector<std::string> extra_labels;
  std::vector<std::pair<std::string, Expression>> properties;  // written order
  std::vector<ParamLabel> label_params;
};

struct CreateEdgePattern {
  std::optional<std::string> variable;
  std::string connection_type;
  PatternDirection direction = PatternDirection::Outgoing;  // never Both
  std::vector<std::pair<std::string, Expression>> properties;
  std::optional<std::string> type_param;
};

// `Node` or `Edge`, in that order.
struct CreateElement {
  using Kind = std::variant<CreateNodePattern, CreateEdgePattern>;
  Kind kind;

  CreateElement() = default;
  CreateElement(CreateNodePattern n) : kind(std::move(n)) {}  // NOLINT: implicit by design
  CreateElement(CreateEdgePattern e) : kind(std::move(e)) {}  // NOLINT: implicit by design
};

struct CreatePattern {
  std::vector<CreateElement> elements;
};

struct CreateClause {
  std::vector<CreatePattern> patterns;
};

struct PropertyPathSegment {
  struct Field {
    std::string name;
  };
  struct Index {
    Expression index;
  };
  using Kind = std::variant<Field, Index>;
  Kind kind;

  PropertyPathSegment() = default;
  template <AlternativeOf<Kind> V>
  PropertyPathSegment(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: implicit by design
};

struct SetItem {
  struct Label {
    std::string variable;
    std::string label;
    std::optional<std::string> label_param;
  };
  struct Property {
    std::string variable;
    std::string property;
    std::vector<PropertyPathSegment> path;
    Expression expression;
  };
  struct Map {
    std::string variable;
    Expression expression;
    bool replace = false;  // SET n = map; false for SET n += map
  };
  using Kind = std::variant<Label, Property, Map>;
  Kind kind;

  SetItem() = default;
  template <AlternativeOf<Kind> V>
  SetItem(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: implicit by design
};

struct SetClause {
  std::vector<SetItem> items;
};

struct DeleteClause {
  bool detach = false;
  std::vector<Expression> expressions;
};

struct RemoveItem {
  struct Label {
    std::string variable;
    std::string label;
    std::optional<std::string> label_param;
  };
  struct Property {
    std::string variable;
    std::string property;
  };
  using Kind = std::variant<Label, Property>;
  Kind kind;

  RemoveItem() = default;
  template <AlternativeOf<Kind> V>
  RemoveItem(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: implicit by design
};

struct RemoveClause {
  std::vector<RemoveItem> items;
};

struct MergeClause {
  CreatePattern pattern;
  std::optional<std::vector<SetItem>> on_create;
  std::optional<std::vector<SetItem>> on_match;
};

struct CallClause {
  std::string procedure_name;                                  // dotted, as written
  std::vector<std::pair<std::string, Expression>> parameters;  // written order
  std::vector<YieldItem> yield_items;
};

// Which outer variables a CALL { } body sees.
struct SubqueryImport {
  struct Legacy {  // CALL { WITH a, b ... }
    std::vector<std::string> names;
  };
  struct Named {  // CALL (a, b) { ... }
    std::vector<std::string> names;
  };
  struct All {};    // CALL (*) { ... }
  struct Empty {};  // CALL () { ... }
  using Kind = std::variant<Legacy, Named, All, Empty>;
  Kind kind;

  SubqueryImport() = default;
  template <AlternativeOf<Kind> V>
  SubqueryImport(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: implicit by design
};

// An ORDER BY on the aggregate column with a LIMIT folded into the aggregation.
struct AggregateTopK {
  std::uint64_t limit = 0;
  bool descending = false;
};

struct FusedSortKey {
  Expression expression;
  bool ascending = true;
  NullsOrder nulls = NullsOrder::Last;
  std::optional<std::uint64_t> return_item;
};

// (RETURN item index, descending, limit).
using ItemTopK = std::tuple<std::uint64_t, bool, std::uint64_t>;

// The all-ones score item index: the ORDER BY expression is itself the score call.
inline constexpr std::uint64_t kScoreIsOrderExpression = ~std::uint64_t{0};

struct Clause {
  struct Match {
    MatchClause clause;
  };
  struct OptionalMatch {
    MatchClause clause;
  };
  struct Where {
    WhereClause clause;
  };
  struct Filter {
    WhereClause clause;
  };
  struct Return {
    ReturnClause clause;
  };
  struct Finish {};
  struct With {
    WithClause clause;
  };
  struct OrderBy {
    OrderByClause clause;
  };
  struct Skip {
    SkipClause clause;
  };
  struct Limit {
    LimitClause clause;
  };
  struct Unwind {
    UnwindClause clause;
  };
  struct LoadCsv {
    LoadCsvClause clause;
  };
  struct Union {
    UnionClause clause;
  };
  struct Create {
    CreateClause clause;
  };
  struct Set {
    SetClause clause;
  };
  struct Delete {
    DeleteClause clause;
  };
  struct Remove {
    RemoveClause clause;
  };
  struct Merge {
    MergeClause clause;
  };
  struct Foreach {
    std::string variable;
    Expression list;
    std::vector<Clause> body;  // write clauses only
  };
  struct Call {
    CallClause clause;
  };
  struct Schema {
    SchemaCommand command;
  };
  struct CallSubquery {
    SubqueryImport import;
    Box<CypherQuery> body;
  };
  struct FusedOptionalMatchAggregate {
    MatchClause match_clause;
    WithClause with_clause;
    // Written as a WITH (not a RETURN): a node key under its own name may stay a binding only.
    bool from_with = false;
  };
  struct FusedVectorScoreTopK {
    ReturnClause return_clause;
    std::uint64_t score_item_index = 0;
    Expression score_call;
    bool descending = false;
    std::uint64_t limit = 0;
  };
  struct FusedTextBm25TopK {
    ReturnClause return_clause;
    std::uint64_t score_item_index = 0;
    Expression score_call;
    std::vector<FusedSortKey> sort_keys;
    std::uint64_t limit = 0;
  };
  struct FusedMatchReturnAggregate {
    MatchClause match_clause;
    ReturnClause return_clause;
    std::optional<ItemTopK> top_k;
    std::optional<ItemTopK> candidate_emit;
    bool distinct_count = false;
  };
  struct FusedMatchWithAggregate {
    MatchClause match_clause;
    WithClause with_clause;
    std::optional<MatchClause> secondary_match;
    std::optional<AggregateTopK> top_k;
    bool distinct_count = false;
  };
  struct FusedOrderByTopK {
    ReturnClause return_clause;
    std::vector<FusedSortKey> sort_keys;
    std::uint64_t limit = 0;
  };
  struct FusedCountAll {
    std::string alias;
  };
  struct FusedCountAllEdges {
    std::string alias;
  };
  struct FusedCountByType {
    std::string type_alias;
    std::string count_alias;
    bool type_as_list = false;
  };
  struct FusedCountEdgesByType {
    std::string type_alias;
    std::string count_alias;
  };
  struct FusedCountTypedNode {
    std::string node_type;
    std::string alias;
  };
  struct FusedCountLabelUnion {
    std::vector<std::string> labels;
    std::string alias;
  };
  struct FusedCountTypedEdge {
    std::string edge_type;
    std::string alias;
    bool undirected = false;
  };
  struct FusedCountAnchoredEdges {
    std::uint32_t anchor_idx = 0;
    PatternDirection anchor_direction = PatternDirection::Outgoing;  // Outgoing or Incoming
    std::optional<std::vector<std::string>> edge_types;              // absent: every type
    std::string alias;
  };
  struct FusedNodeScanAggregate {
    MatchClause match_clause;
    std::optional<Predicate> where_predicate;
    ReturnClause return_clause;
    // The ORDER BY the matched nodes pass through before they are grouped (none: candidate
    // order): groups, collected lists and every order-sensitive aggregate follow it.
    std::vector<FusedSortKey> input_order = {};
  };
  struct FusedNodeScanTopK {
    MatchClause match_clause;
    std::optional<Predicate> where_predicate;
    ReturnClause return_clause;
    std::vector<FusedSortKey> sort_keys;
    std::uint64_t limit = 0;
  };
  struct SpatialJoin {
    std::string container_var;
    std::string probe_var;
    std::string container_type;
    std::string probe_type;
    SpatialProbeKind probe_kind = SpatialProbeKind::Location;
    std::optional<Predicate> remainder;
  };

  using Kind =
      std::variant<Match, OptionalMatch, Where, Filter, Return, Finish, With, OrderBy, Skip, Limit,
                   Unwind, LoadCsv, Union, Create, Set, Delete, Remove, Merge, Foreach, Call,
                   Schema, CallSubquery, FusedOptionalMatchAggregate, FusedVectorScoreTopK,
                   FusedTextBm25TopK, FusedMatchReturnAggregate, FusedMatchWithAggregate,
                   FusedOrderByTopK, FusedCountAll, FusedCountAllEdges, FusedCountByType,
                   FusedCountEdgesByType, FusedCountTypedNode, FusedCountLabelUnion,
                   FusedCountTypedEdge, FusedCountAnchoredEdges, FusedNodeScanAggregate,
                   FusedNodeScanTopK, SpatialJoin>;
  Kind kind;

  Clause() = default;
  template <AlternativeOf<Kind> V>
  Clause(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: implicit by design

  template <class V>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<V>(kind);
  }
  template <class V>
  [[nodiscard]] const V* as() const {
    return std::get_if<V>(&kind);
  }
  template <class V>
  [[nodiscard]] V* as() {
    return std::get_if<V>(&kind);
  }
};

inline constexpr std::size_t kClauseKindCount = std::variant_size_v<Clause::Kind>;

struct CypherQuery {
  std::vector<Clause> clauses;
  bool explain = false;
  bool profile = false;
  OutputFormat output_format = OutputFormat::Default;
  std::vector<std::string> optimizer_tags;  // passes that changed the query in the last run

  CypherQuery();
  CypherQuery(const CypherQuery& other);
  CypherQuery(CypherQuery&& other) noexcept;
  CypherQuery& operator=(const CypherQuery& other);
  CypherQuery& operator=(CypherQuery&& other) noexcept;
  ~CypherQuery();
};

[[nodiscard]] inline Clause clone_clause(const Clause& c) { return c; }
[[nodiscard]] inline CypherQuery clone_cypher_query(const CypherQuery& q) { return q; }

}  // namespace tarnel::engine::cypher
