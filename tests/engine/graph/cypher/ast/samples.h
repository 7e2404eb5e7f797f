/*
 * Builds the sample trees that the clause, expression and pattern tests share. Small helpers make
 * leaf expressions, sample functions combine them into patterns and clauses, and the list
 * functions return at least one value of each alternative they cover. Larger samples reuse smaller
 * ones, so a change to sample_pattern() also changes the match clauses, Exists and CountSubquery
 * built on it. The functions return fresh values, so a test may edit its result freely. The order
 * of the lists matters, because some tests pick entries by position.
 */
#pragma once
// Small syntax trees for the syntax-tree tests: one sample of every variant.

#include <bit>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher::samples {

// The helpers below take their arguments by value and move them into the node. Results convert
// from the concrete alternative to Expression or Predicate on return.
inline Expression var(std::string name) { return Expression::Variable{std::move(name)}; }
inline Expression int_lit(std::int64_t v) { return Expression::Literal{Value::int64(v)}; }
inline Expression str_lit(std::string_view s) { return Expression::Literal{Value::string(s)}; }
inline Expression prop(std::string v, std::string p) {
  return Expression::PropertyAccess{std::move(v), std::move(p)};
}
inline Predicate cmp(Expression l, ComparisonOp op, Expression r) {
  return Predicate::Comparison{std::move(l), op, std::move(r)};
}
// The distinct flag defaults to false, so most samples give only a name and arguments.
inline Expression call(std::string name, std::vector<Expression> args, bool distinct = false) {
  return Expression::FunctionCall{std::move(name), std::move(args), distinct};
}

// Builds n integers in steps of 7 followed by two strings and a null, so the set has n + 3 values.
// For n = 2 these are 0, 7, "zeta", "alpha" and null.
inline MembershipSet membership_set(int n) {
  MembershipSet set;
  for (int i = 0; i < n; ++i) set.values.push_back(Value::int64(i * 7));
  set.values.push_back(Value::string("zeta"));
  set.values.push_back(Value::string("alpha"));
  set.values.push_back(Value::null());
  // Kept in step by hand with the null added above; the flag is not derived from the values here.
  set.has_null = true;
  // The test decides by the total count, not by n: five values for n = 2 stay without an index,
  // and 13 values for n = 10 get one.
  if (set.values.size() >= kMembershipIndexThreshold) {
    MembershipIndex index;
    for (int i = 0; i < n; ++i) {
      // The integer is widened as signed and then stored in the unsigned payload, the form in
      // which an Int64 key is rendered back.
      index.scalars.insert(
          ScalarKey{ScalarKeyKind::Int64, static_cast<std::uint64_t>(std::int64_t{i * 7})});
    }
    // This float key and the boolean key below have no matching entry in values. They are there so
    // that the rendered index contains three scalar kinds.
    index.scalars.insert(ScalarKey{ScalarKeyKind::Float64, std::bit_cast<std::uint64_t>(2.5)});
    index.scalars.insert(ScalarKey{ScalarKeyKind::Boolean, 1});
    // Inserted out of alphabetical order, so a rendering that printed insertion order would differ
    // from the sorted text the tests expect.
    index.strings.insert("zeta");
    index.strings.insert("alpha");
    // Null fits neither the scalar keys nor the strings, so it goes into the residual list.
    index.residual.push_back(Value::null());
    set.index = Box<MembershipIndex>(std::move(index));
  }
  return set;
}

// Returns a node, an edge and a node, in that order. Tests reach the edge as elements[1], so the
// order must hold.
inline Pattern sample_pattern() {
  NodePattern a;
  a.variable = "a";
  // The "$" label goes with the ParamLabel below, which names the parameter "lbl" for slot 0;
  // change the two together.
  a.node_type = "$lbl";
  a.extra_labels = {"B"};
  a.label_params = {ParamLabel{0, "lbl"}};
  a.properties = PropertyConditions{};
  a.properties->emplace("name", PropertyCondition::Equals{Value::string("Ann")});
  a.properties->emplace("age", PropertyCondition::EqualsParam{"age"});
  EdgePattern r;
  r.variable = "r";
  r.connection_type = "KNOWS";
  // The repeat is deliberate: a copy or rendering that removed duplicates would be caught by the
  // pattern test.
  r.connection_types = std::vector<std::string>{"KNOWS", "LIKES", "KNOWS"};
  r.direction = PatternDirection::Incoming;
  r.var_length = std::pair<std::uint64_t, std::uint64_t>{1, 3};
  // Nests two conditions in an And, so copying the edge has to go through a list of filters as
  // well as the optional around it.
  r.edge_filter = RelEdgeFilter{
      EdgeFilterPredicate::And{
          {EdgeFilterPredicate::StartNodeIsPeer{},
           EdgeFilterPredicate::Property{"w", EdgeFilterOp::Gt, Value::float64(0.5)}}},
      EdgeFilterAnchor::Target};
  NodePattern b;
  // The first alternative is the same label as node_type, and the variable stays unset, in
  // contrast to the first node.
  b.alt_labels = std::vector<std::string>{"X", "Y"};
  b.node_type = "X";
  return Pattern{{a, r, b}};
}

inline std::vector<PropertyCondition> all_property_condition_variants() {
  using C = PropertyCondition;
  // One entry per alternative, 13 in all. The In entry uses ten integers so that its set carries a
  // boxed index, and the two flags of Range differ so that a swap can be noticed.
  return {C::Equals{Value::float64(2.0)},
          C::EqualsParam{"p"},
          C::EqualsVar{"x"},
          C::EqualsNodeProp{"n", "id"},
          C::In{membership_set(10)},
          C::GreaterThan{Value::int64(1)},
          C::GreaterOrEqual{Value::int64(2)},
          C::LessThan{Value::int64(3)},
          C::LessOrEqual{Value::int64(4)},
          C::Range{Value::int64(1), true, Value::int64(9), false},
          C::StartsWith{"a"},
          C::Contains{"b"},
          C::EndsWith{"c"}};
}

inline std::vector<EdgeFilterPredicate> all_edge_filter_variants() {
  using F = EdgeFilterPredicate;
  // Entries 2 and 3 are compared with exact text in the pattern test, so new samples belong after
  // them. And, Or and Not hold other filters and exercise nested copies.
  return {F::True{},
          F::False{},
          F::TypeIn{{InternedKey::of("KNOWS"), InternedKey(7)}},
          F::Property{"since", EdgeFilterOp::StartsWith, Value::string("19")},
          F::StartNodeIsPeer{},
          F::EndNodeIsPeer{},
          F::StartNodeIs{4},
          F::EndNodeIs{5},
          F::And{{F::True{}, F::EndNodeIs{1}}},
          F::Or{{F::False{}, F::StartNodeIs{2}}},
          F::Not{Box<F>(F::EndNodeIsPeer{})}};
}

inline std::vector<Expression> all_expression_variants() {
  using E = Expression;
  // Append new samples at the end where possible: the expression test reads entries 13 and 14 by
  // position.
  std::vector<Expression> out;
  out.push_back(prop("n", "age"));
  out.push_back(var("n"));
  out.push_back(int_lit(42));
  out.push_back(call("count", {E::Star{}}, true));
  out.push_back(E::Add{box(var("a")), box(int_lit(1))});
  out.push_back(E::Subtract{box(var("a")), box(int_lit(2))});
  out.push_back(E::Multiply{box(var("a")), box(int_lit(3))});
  out.push_back(E::Divide{box(var("a")), box(int_lit(4))});
  out.push_back(E::Modulo{box(var("a")), box(int_lit(5))});
  out.push_back(E::Concat{box(str_lit("x")), box(var("s"))});
  out.push_back(E::Negate{box(var("a"))});
  out.push_back(E::Star{});
  out.push_back(E::ListLiteral{{int_lit(1), str_lit("two")}});
  {
    // The searched form has no operand and a predicate as its condition; the simple form below has
    // an operand, an expression as its condition and an else part. Together they fill and leave
    // empty both optional parts.
    E::Case searched;
    searched.when_clauses.push_back(
        CaseWhen{CaseCondition(cmp(var("x"), ComparisonOp::GreaterThan, int_lit(0))), int_lit(1)});
    out.push_back(std::move(searched));
    E::Case simple;
    simple.operand = box(var("x"));
    simple.when_clauses.push_back(CaseWhen{CaseCondition(int_lit(1)), str_lit("one")});
    simple.else_expr = box(str_lit("other"));
    out.push_back(std::move(simple));
  }
  out.push_back(E::Parameter{"p"});
  out.push_back(E::ListComprehension{"x", box(var("xs")),
                                     box(cmp(var("x"), ComparisonOp::GreaterThan, int_lit(1))),
                                     box(E::Multiply{box(var("x")), box(int_lit(2))})});
  out.push_back(E::IndexAccess{box(var("xs")), box(int_lit(0))});
  // The start is absent and the end is present, so an implementation that mixed up the two
  // optionals would change the text.
  out.push_back(E::ListSlice{box(var("xs")), std::nullopt, box(int_lit(2))});
  out.push_back(
      E::MapProjection{"n",
                       {MapProjectionItem::Property{"name"}, MapProjectionItem::AllProperties{},
                        MapProjectionItem::Alias{"total", var("x")}}});
  out.push_back(E::IsNull{box(var("x"))});
  out.push_back(E::IsNotNull{box(var("x"))});
  // The entries are passed as a list of name and expression pairs, with one constant and one
  // variable value.
  out.push_back(E::MapLiteral{{{"a", int_lit(1)}, {"b", var("x")}}});
  out.push_back(E::QuantifiedList{ListQuantifier::Single, "x", box(var("xs")),
                                  box(cmp(var("x"), ComparisonOp::Equals, int_lit(1)))});
  out.push_back(E::Reduce{"s", box(int_lit(0)), "x", box(var("xs")),
                          box(E::Add{box(var("s")), box(var("x"))})});
  out.push_back(E::PredicateExpr{box(cmp(var("a"), ComparisonOp::Equals, var("b")))});
  out.push_back(E::ExprPropertyAccess{box(prop("a", "b")), "c"});
  out.push_back(
      E::WindowFunction{"rank", {var("a")}, {OrderItem{var("b"), false, NullsOrder::First}}});
  // Holds a whole pattern and a boxed predicate, so copying this expression crosses into the
  // pattern and predicate trees.
  out.push_back(E::CountSubquery{
      {sample_pattern()}, {0}, box(Predicate(Predicate::LabelCheck{"a", "A", std::nullopt}))});
  return out;
}

inline std::vector<Predicate> all_predicate_variants() {
  using P = Predicate;
  // One sample for each of the 15 kinds. The logical kinds use different operands on the two
  // sides, so swapped children would show up in the text.
  std::vector<Predicate> out;
  out.push_back(cmp(var("s"), ComparisonOp::RegexMatch, str_lit("a.*")));
  out.push_back(P::And{box(P::IsNull{var("a")}), box(P::IsNotNull{var("b")})});
  out.push_back(P::Or{box(P::IsNull{var("a")}), box(P::IsNotNull{var("b")})});
  out.push_back(P::Xor{box(P::IsNull{var("a")}), box(P::IsNotNull{var("b")})});
  out.push_back(P::Not{box(P::IsNull{var("a")})});
  out.push_back(P::IsNull{var("a")});
  out.push_back(P::IsNotNull{var("a")});
  out.push_back(P::In{var("x"), {int_lit(1), int_lit(2), var("y")}});
  // Twelve integers give 15 values, enough for the set to carry its index.
  out.push_back(P::InLiteralSet{var("x"), membership_set(12)});
  out.push_back(P::StartsWith{var("s"), str_lit("a")});
  out.push_back(P::EndsWith{var("s"), str_lit("b")});
  out.push_back(P::Contains{var("s"), str_lit("c")});
  // The optional condition is left out here, while the similar CountSubquery sample has one.
  out.push_back(P::Exists{{sample_pattern()}, {0}, std::nullopt});
  out.push_back(P::InExpression{var("x"), Expression::Parameter{"list"}});
  // The label "$lab" comes with its parameter name "lab"; the LabelCheck inside CountSubquery uses
  // a plain label and no parameter.
  out.push_back(P::LabelCheck{"n", "$lab", std::string("lab")});
  return out;
}

inline std::vector<SchemaCommand> all_schema_command_variants() {
  using S = SchemaCommand;
  // Both targets are copied into several commands below. The node target has a variable and the
  // relationship target does not.
  SchemaTarget node{SchemaTarget::Node{std::string("n"), "Person"}};
  SchemaTarget rel{SchemaTarget::Relationship{std::nullopt, "KNOWS"}};
  std::vector<SchemaCommand> out;
  out.push_back(S::ShowOntology{});
  // Must stay at position 1, because all_clause_variants() takes this entry for its Schema clause.
  out.push_back(S::CreateIndex{
      CreateIndex{std::string("idx"), IndexType::Range, true, node, {"name", "age"}, true}});
  out.push_back(S::UnsupportedIndexType{IndexType::Fulltext, std::nullopt});
  out.push_back(S::DropIndex{DropIndex{IndexSelector{IndexSelector::Name{"idx"}}, true}});
  // A second DropIndex selects by target and property instead of by name, so both selector forms
  // are copied.
  out.push_back(
      S::DropIndex{DropIndex{IndexSelector{IndexSelector::Descriptor{rel, {"w"}}}, false}});
  out.push_back(S::ShowIndexes{});
  out.push_back(S::ShowProcedures{{YieldItem{"name", std::string("n")}}});
  out.push_back(S::ShowFunctions{{}});
  // The four Constraint samples cover create with a property type, create with a key, drop and
  // show. The first create has no name and the second is named "u", so the optional name is seen
  // both ways.
  out.push_back(S::Constraint{ConstraintCommand{ConstraintCommand::Create{CreateConstraint{
      std::nullopt,
      false,
      node,
      {"id"},
      ConstraintRequirement{ConstraintRequirement::PropertyType{"LOCAL DATETIME"}}}}}});
  out.push_back(S::Constraint{ConstraintCommand{ConstraintCommand::Create{
      CreateConstraint{std::string("u"),
                       true,
                       node,
                       {"id"},
                       ConstraintRequirement{ConstraintRequirement::Key{}}}}}});
  out.push_back(S::Constraint{ConstraintCommand{ConstraintCommand::Drop{"u", true}}});
  out.push_back(S::Constraint{ConstraintCommand{ConstraintCommand::Show{}}});
  return out;
}

// Sets the hints, the filter, the path assignment and the anchors as well as the pattern, so a
// field dropped in copying leaves a visible gap in the text.
inline MatchClause sample_match() {
  MatchClause m;
  m.patterns = {sample_pattern()};
  // The index 0 refers to the only entry in patterns; adding patterns in front of it would change
  // what it points to.
  m.path_assignments = {PathAssignment{"p", 0, true, false}};
  m.limit_hint = 10;
  m.distinct_node_hint = DistinctNodeHint{"a", true};
  m.where_clause = WhereClause{cmp(prop("a", "x"), ComparisonOp::GreaterThan, int_lit(1))};
  m.node_anchors = {{"a", 3}};
  return m;
}

// The second item is a count with the alias "c", and the having predicate refers to that alias.
// Renaming one means renaming the other.
inline ReturnClause sample_return() {
  ReturnClause r;
  r.items = {ReturnItem{var("a"), std::nullopt}, ReturnItem{call("count", {var("b")}), "c"}};
  r.distinct = true;
  r.having = cmp(var("c"), ComparisonOp::GreaterThanEq, int_lit(2));
  r.lazy_eligible = true;
  r.group_limit_hint = 5;
  return r;
}

inline WithClause sample_with() {
  WithClause w;
  w.items = {ReturnItem{var("a"), std::string("b")}};
  w.distinct = false;
  // The filter uses "b", the alias given to the item above, and not the original name "a".
  w.where_clause = WhereClause{Predicate::IsNotNull{var("b")}};
  w.group_limit_hint = 3;
  return w;
}

inline std::vector<Clause> all_clause_variants() {
  using C = Clause;
  // Positions count here as well: the clause tests compare entries such as 5, 15 and 39 with fixed
  // text and expect the Match sample at 0. Two CallSubquery entries make 40 samples for 39 kinds.
  std::vector<Clause> out;
  out.push_back(C::Match{sample_match()});
  // Only the patterns are filled, so this sample has the absent form of the fields that
  // sample_match() sets.
  out.push_back(C::OptionalMatch{MatchClause{{sample_pattern()}, {}, {}, {}, {}, {}}});
  out.push_back(C::Where{WhereClause{Predicate::IsNull{var("a")}}});
  out.push_back(C::Filter{WhereClause{Predicate::IsNotNull{var("a")}}});
  out.push_back(C::Return{sample_return()});
  out.push_back(C::Finish{});
  out.push_back(C::With{sample_with()});
  out.push_back(C::OrderBy{OrderByClause{
      {OrderItem{var("a"), true, std::nullopt}, OrderItem{var("b"), false, NullsOrder::Last}}}});
  out.push_back(C::Skip{SkipClause{int_lit(5)}});
  out.push_back(C::Limit{LimitClause{Expression::Parameter{"n"}}});
  out.push_back(C::Unwind{UnwindClause{var("xs"), "x", true, std::nullopt}});
  out.push_back(
      C::LoadCsv{LoadCsvClause{true, str_lit("file:///a.csv"), "row", std::uint8_t{';'}}});
  {
    // The right-hand query is a complete CypherQuery, which makes the clause tree recursive. The
    // Box is built from a copy of it.
    CypherQuery right;
    right.clauses.push_back(C::Return{sample_return()});
    out.push_back(C::Union{UnionClause{true, Box<CypherQuery>(right), SetOperationKind::Except}});
  }
  {
    // A parameter label "$l" is paired with ParamLabel slot 0 and the name "l"; the edge does the
    // same with "$t" and "t". The last node is empty, so the created path mixes full and bare
    // elements.
    CreateNodePattern n{
        std::string("a"), std::string("$l"), {"B"}, {{"name", str_lit("x")}}, {ParamLabel{0, "l"}}};
    CreateEdgePattern e{
        std::nullopt, "$t", PatternDirection::Incoming, {{"w", int_lit(1)}}, std::string("t")};
    CreateNodePattern m{std::nullopt, std::nullopt, {}, {}, {}};
    out.push_back(C::Create{CreateClause{{CreatePattern{{n, e, m}}}}});
  }
  // Covers the three SetItem forms: a label, a property with a nested path of a field and an
  // index, and a map. The index segment holds an expression of its own.
  out.push_back(
      C::Set{SetClause{{SetItem::Label{"n", "$l", std::string("l")},
                        SetItem::Property{"n",
                                          "config",
                                          {PropertyPathSegment::Field{"limits"},
                                           PropertyPathSegment::Index{int_lit(0)}},
                                          int_lit(5)},
                        SetItem::Map{"n", Expression::MapLiteral{{{"a", int_lit(1)}}}, true}}}});
  out.push_back(C::Delete{DeleteClause{true, {var("n"), var("r")}}});
  out.push_back(C::Remove{
      RemoveClause{{RemoveItem::Label{"n", "A", std::nullopt}, RemoveItem::Property{"n", "age"}}}});
  // The first of the two optional item lists is filled and the second is absent, so exchanging
  // them in a copy would change the text.
  out.push_back(C::Merge{MergeClause{
      CreatePattern{{CreateNodePattern{std::string("a"), std::string("A"), {}, {}, {}}}},
      std::vector<SetItem>{SetItem::Property{
          "a", "created", {}, Expression(Expression::Literal{Value::boolean(true)})}},
      std::nullopt}});
  {
    C::Foreach f{"x", var("xs"), {}};
    // The body is itself a list of clauses, so copying a Foreach has to copy clauses inside a
    // clause.
    f.body.push_back(C::Set{SetClause{{SetItem::Property{"x", "seen", {}, int_lit(1)}}}});
    out.push_back(std::move(f));
  }
  out.push_back(C::Call{
      CallClause{"db.labels", {{"limit", int_lit(3)}}, {YieldItem{"label", std::string("l")}}}});
  out.push_back(C::Schema{all_schema_command_variants()[1]});
  {
    CypherQuery body;
    body.clauses.push_back(C::Return{sample_return()});
    // Passes body by name, so this Box gets a copy and the next sample can use the same query with
    // a different import form.
    out.push_back(C::CallSubquery{SubqueryImport{SubqueryImport::Legacy{{"a", "b"}}},
                                  Box<CypherQuery>(body)});
    out.push_back(C::CallSubquery{SubqueryImport{SubqueryImport::All{}}, Box<CypherQuery>(body)});
  }
  // One sort key serves the fused samples below; FusedOrderByTopK takes it twice to get a list
  // longer than one.
  FusedSortKey key{var("a"), false, NullsOrder::First, std::uint64_t{0}};
  out.push_back(C::FusedOptionalMatchAggregate{sample_match(), sample_with(), false});
  // Uses the named constant where the next sample passes 1, so both the special value and an
  // ordinary number are copied and rendered.
  out.push_back(C::FusedVectorScoreTopK{sample_return(), kScoreIsOrderExpression,
                                        call("vector_score", {var("n")}), true, 10});
  out.push_back(C::FusedTextBm25TopK{sample_return(), 1, call("text_bm25", {var("n")}), {key}, 7});
  out.push_back(C::FusedMatchReturnAggregate{sample_match(), sample_return(), ItemTopK{1, true, 10},
                                             std::nullopt, true});
  // Carries two match clauses around a With, so a copy must keep both of them and their order.
  out.push_back(C::FusedMatchWithAggregate{sample_match(), sample_with(), sample_match(),
                                           AggregateTopK{5, true}, false});
  out.push_back(C::FusedOrderByTopK{sample_return(), {key, key}, 3});
  out.push_back(C::FusedCountAll{"n"});
  out.push_back(C::FusedCountAllEdges{"e"});
  out.push_back(C::FusedCountByType{"t", "c", true});
  out.push_back(C::FusedCountEdgesByType{"t", "c"});
  out.push_back(C::FusedCountTypedNode{"Person", "c"});
  out.push_back(C::FusedCountLabelUnion{{"A", "B"}, "c"});
  out.push_back(C::FusedCountTypedEdge{"KNOWS", "c", true});
  out.push_back(C::FusedCountAnchoredEdges{12, PatternDirection::Incoming,
                                           std::vector<std::string>{"KNOWS"}, "c"});
  // The optional predicate is present here and absent in FusedNodeScanTopK, the next sample.
  out.push_back(
      C::FusedNodeScanAggregate{sample_match(), Predicate::IsNull{var("a")}, sample_return()});
  out.push_back(C::FusedNodeScanTopK{sample_match(), std::nullopt, sample_return(), {key}, 4});
  // Position 39, the last entry, is compared with exact text, including this remainder predicate.
  out.push_back(C::SpatialJoin{"c", "p", "Country", "City", SpatialProbeKind::Centroid,
                               Predicate::IsNotNull{var("p")}});
  return out;
}

}  // namespace tarnel::engine::cypher::samples
