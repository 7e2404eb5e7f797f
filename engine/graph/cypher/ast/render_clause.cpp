// Debug renderings of clauses, queries and schema commands.

#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/ast/render_parts.h"

namespace tarnel::engine::cypher {
namespace {

using render_detail::put;
using render_detail::Record;
using render_detail::wrap;

// Appends the debug text of clauses, whole queries and schema commands to a string the caller
// owns. A type made of named fields is printed through `Record`, a variant with one payload
// through `wrap`, and a variant without payload as a bare name. The two `_impl` functions do the
// work for clauses and queries, but are entered through their `debug_append` overloads, which
// check the stack first. `render_clauses` prints a clause list from an empty string, so two lists
// can be compared as texts. Field names are written by hand and have to follow the declarations.
void clause_impl(std::string& out, const Clause& clause) {
  using C = Clause;
  // The lambda is instantiated once for each alternative of `Clause`, and `if constexpr` keeps a
  // single branch in each instance. Every test is for an exact type, so the order of the branches
  // does not affect the result.
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // `decltype(x)` is a const reference here. Without `std::decay_t` no comparison with a
        // plain type such as `C::Match` would hold, and each instance would end in the final
        // `static_assert`.
        if constexpr (std::is_same_v<T, C::Match>) {
          // Two names come out: `wrap` writes the variant's name and the payload's own overload
          // writes the record's, giving Match(MatchClause { patterns: [...], ... }). The outer
          // name keeps a Match and an OptionalMatch apart even when their payloads render alike.
          wrap(out, "Match", x.clause);
        } else if constexpr (std::is_same_v<T, C::OptionalMatch>) {
          wrap(out, "OptionalMatch", x.clause);
        } else if constexpr (std::is_same_v<T, C::Where>) {
          wrap(out, "Where", x.clause);
        } else if constexpr (std::is_same_v<T, C::Filter>) {
          wrap(out, "Filter", x.clause);
        } else if constexpr (std::is_same_v<T, C::Return>) {
          wrap(out, "Return", x.clause);
        } else if constexpr (std::is_same_v<T, C::Finish>) {
          // Nothing follows the name, not even empty parentheses, so a list holding just this
          // clause renders as [Finish].
          out += "Finish";
        } else if constexpr (std::is_same_v<T, C::With>) {
          wrap(out, "With", x.clause);
        } else if constexpr (std::is_same_v<T, C::OrderBy>) {
          wrap(out, "OrderBy", x.clause);
        } else if constexpr (std::is_same_v<T, C::Skip>) {
          wrap(out, "Skip", x.clause);
        } else if constexpr (std::is_same_v<T, C::Limit>) {
          wrap(out, "Limit", x.clause);
        } else if constexpr (std::is_same_v<T, C::Unwind>) {
          wrap(out, "Unwind", x.clause);
        } else if constexpr (std::is_same_v<T, C::LoadCsv>) {
          wrap(out, "LoadCsv", x.clause);
        } else if constexpr (std::is_same_v<T, C::Union>) {
          wrap(out, "Union", x.clause);
        } else if constexpr (std::is_same_v<T, C::Create>) {
          wrap(out, "Create", x.clause);
        } else if constexpr (std::is_same_v<T, C::Set>) {
          wrap(out, "Set", x.clause);
        } else if constexpr (std::is_same_v<T, C::Delete>) {
          wrap(out, "Delete", x.clause);
        } else if constexpr (std::is_same_v<T, C::Remove>) {
          wrap(out, "Remove", x.clause);
        } else if constexpr (std::is_same_v<T, C::Merge>) {
          wrap(out, "Merge", x.clause);
        } else if constexpr (std::is_same_v<T, C::Foreach>) {
          // The fields sit in the variant itself and not in a separate clause record, so only one
          // name is printed: Foreach { variable: ..., list: ..., body: ... }, without the
          // Name(Record { ... }) nesting of the branches above.
          Record(out, "Foreach")
              .field("variable", x.variable)
              .field("list", x.list)
              .field("body", x.body)
              .end();
        } else if constexpr (std::is_same_v<T, C::Call>) {
          wrap(out, "Call", x.clause);
        } else if constexpr (std::is_same_v<T, C::Schema>) {
          // The payload member is called `command` here, not `clause`. Nesting goes one level
          // deeper than for other clauses, because the command is a variant too: an index creation
          // renders as Schema(CreateIndex(CreateIndex { name: ..., ... })).
          wrap(out, "Schema", x.command);
        } else if constexpr (std::is_same_v<T, C::CallSubquery>) {
          Record(out, "CallSubquery").field("import", x.import).field("body", x.body).end();
        } else if constexpr (std::is_same_v<T, C::FusedOptionalMatchAggregate>) {
          // Clauses absorbed into a fused kind are printed as fields, labelled by their role. They
          // carry no variant name of their own, so the text differs from that of a Match followed
          // by a With in the list.
          Record(out, "FusedOptionalMatchAggregate")
              .field("match_clause", x.match_clause)
              .field("with_clause", x.with_clause)
              .end();
        } else if constexpr (std::is_same_v<T, C::FusedVectorScoreTopK>) {
          Record(out, "FusedVectorScoreTopK")
              .field("return_clause", x.return_clause)
              .field("score_item_index", x.score_item_index)
              .field("score_call", x.score_call)
              .field("descending", x.descending)
              .field("limit", x.limit)
              .end();
        } else if constexpr (std::is_same_v<T, C::FusedTextBm25TopK>) {
          // Close to the vector variant above but not the same shape: that one prints a single
          // `descending` flag, this one a list of `sort_keys`. Code that changes one branch cannot
          // simply be copied to the other.
          Record(out, "FusedTextBm25TopK")
              .field("return_clause", x.return_clause)
              .field("score_item_index", x.score_item_index)
              .field("score_call", x.score_call)
              .field("sort_keys", x.sort_keys)
              .field("limit", x.limit)
              .end();
        } else if constexpr (std::is_same_v<T, C::FusedMatchReturnAggregate>) {
          Record(out, "FusedMatchReturnAggregate")
              .field("match_clause", x.match_clause)
              .field("return_clause", x.return_clause)
              .field("top_k", x.top_k)
              .field("candidate_emit", x.candidate_emit)
              .field("distinct_count", x.distinct_count)
              .end();
        } else if constexpr (std::is_same_v<T, C::FusedMatchWithAggregate>) {
          Record(out, "FusedMatchWithAggregate")
              .field("match_clause", x.match_clause)
              .field("with_clause", x.with_clause)
              .field("secondary_match", x.secondary_match)
              .field("top_k", x.top_k)
              .field("distinct_count", x.distinct_count)
              .end();
        } else if constexpr (std::is_same_v<T, C::FusedOrderByTopK>) {
          Record(out, "FusedOrderByTopK")
              .field("return_clause", x.return_clause)
              .field("sort_keys", x.sort_keys)
              .field("limit", x.limit)
              .end();
        } else if constexpr (std::is_same_v<T, C::FusedCountAll>) {
          Record(out, "FusedCountAll").field("alias", x.alias).end();
        } else if constexpr (std::is_same_v<T, C::FusedCountAllEdges>) {
          // This variant and `FusedCountAll` both print just an alias, so the name is the only
          // thing that tells a count of one kind from the other in the text.
          Record(out, "FusedCountAllEdges").field("alias", x.alias).end();
        } else if constexpr (std::is_same_v<T, C::FusedCountByType>) {
          Record(out, "FusedCountByType")
              .field("type_alias", x.type_alias)
              .field("count_alias", x.count_alias)
              .field("type_as_list", x.type_as_list)
              .end();
        } else if constexpr (std::is_same_v<T, C::FusedCountEdgesByType>) {
          Record(out, "FusedCountEdgesByType")
              .field("type_alias", x.type_alias)
              .field("count_alias", x.count_alias)
              .end();
        } else if constexpr (std::is_same_v<T, C::FusedCountTypedNode>) {
          Record(out, "FusedCountTypedNode")
              .field("node_type", x.node_type)
              .field("alias", x.alias)
              .end();
        } else if constexpr (std::is_same_v<T, C::FusedCountLabelUnion>) {
          Record(out, "FusedCountLabelUnion")
              .field("labels", x.labels)
              .field("alias", x.alias)
              .end();
        } else if constexpr (std::is_same_v<T, C::FusedCountTypedEdge>) {
          Record(out, "FusedCountTypedEdge")
              .field("edge_type", x.edge_type)
              .field("alias", x.alias)
              .field("undirected", x.undirected)
              .end();
        } else if constexpr (std::is_same_v<T, C::FusedCountAnchoredEdges>) {
          Record(out, "FusedCountAnchoredEdges")
              .field("anchor_idx", x.anchor_idx)
              .field("anchor_direction", x.anchor_direction)
              .field("edge_types", x.edge_types)
              .field("alias", x.alias)
              .end();
        } else if constexpr (std::is_same_v<T, C::FusedNodeScanAggregate>) {
          // The record is a named object here because the chain of fields is interrupted by a
          // condition. `end()` must still be called once, after the last field, to finish the
          // text.
          Record record(out, "FusedNodeScanAggregate");
          record.field("match_clause", x.match_clause)
              .field("where_predicate", x.where_predicate)
              .field("return_clause", x.return_clause);
          // An empty `input_order` is left out altogether instead of being printed as an empty
          // list. The text stays unambiguous, since a missing field can only mean that the order
          // is empty. Anything that compares or expects these renderings must allow for the field
          // being absent.
          if (!x.input_order.empty()) record.field("input_order", x.input_order);
          record.end();
        } else if constexpr (std::is_same_v<T, C::FusedNodeScanTopK>) {
          Record(out, "FusedNodeScanTopK")
              .field("match_clause", x.match_clause)
              .field("where_predicate", x.where_predicate)
              .field("return_clause", x.return_clause)
              .field("sort_keys", x.sort_keys)
              .field("limit", x.limit)
              .end();
        } else if constexpr (std::is_same_v<T, C::SpatialJoin>) {
          Record(out, "SpatialJoin")
              .field("container_var", x.container_var)
              .field("probe_var", x.probe_var)
              .field("container_type", x.container_type)
              .field("probe_type", x.probe_type)
              .field("probe_kind", x.probe_kind)
              .field("remainder", x.remainder)
              .end();
        } else {
          // The condition depends on `T`, so it is evaluated only when this branch is
          // instantiated, that is, for an alternative that no test above matched. Adding a kind to
          // `Clause` without a branch here therefore stops the build instead of producing an
          // incomplete rendering.
          static_assert(sizeof(T) == 0, "unhandled clause kind");
        }
      },
      clause.kind);
}

// Unlike a new clause kind, a new member of `CypherQuery` is not noticed by the compiler here.
// Without a matching `field` call, two queries that differ only in that member would render alike
// and count as equal. The same holds for every record printed below.
void query_impl(std::string& out, const CypherQuery& query) {
  Record(out, "CypherQuery")
      .field("clauses", query.clauses)
      .field("explain", query.explain)
      .field("profile", query.profile)
      .field("output_format", query.output_format)
      .field("optimizer_tags", query.optimizer_tags)
      .end();
}

}  // namespace

// --- schema commands

void debug_append(std::string& out, IndexType type) {
  // The enumerator's numeric value is the subscript: value 1 prints Range and value 6 prints
  // Lookup. The names must keep the order of the `IndexType` enumerators, and a new enumerator
  // needs a name at the same position.
  static constexpr std::string_view kNames[] = {"Unspecified", "Range",  "Text",  "Point",
                                                "Fulltext",    "Vector", "Lookup"};
  out += kNames[static_cast<std::size_t>(type)];
}

void debug_append(std::string& out, const YieldItem& item) {
  Record(out, "YieldItem").field("name", item.name).field("alias", item.alias).end();
}

// Prints the alternative's name alone, without SchemaTarget around it. Whatever is not a `Node` is
// taken to be a `Relationship`; `std::get` throws `std::bad_variant_access` if that does not hold,
// so a third kind would show up at run time and not while compiling.
void debug_append(std::string& out, const SchemaTarget& target) {
  if (const auto* n = std::get_if<SchemaTarget::Node>(&target.kind)) {
    Record(out, "Node").field("variable", n->variable).field("label", n->label).end();
  } else {
    const auto& r = std::get<SchemaTarget::Relationship>(target.kind);
    Record(out, "Relationship").field("variable", r.variable).field("rel_type", r.rel_type).end();
  }
}

void debug_append(std::string& out, const CreateIndex& index) {
  Record(out, "CreateIndex")
      .field("name", index.name)
      .field("index_type", index.index_type)
      .field("if_not_exists", index.if_not_exists)
      .field("target", index.target)
      .field("properties", index.properties)
      .field("has_options", index.has_options)
      .end();
}

// A selector by name has a single payload and renders like Name("idx"), while a descriptor renders
// as Descriptor { target: Node { ... }, properties: ... }. The two forms cannot be confused, even
// when both would select the same index.
void debug_append(std::string& out, const IndexSelector& selector) {
  if (const auto* n = std::get_if<IndexSelector::Name>(&selector.kind)) {
    wrap(out, "Name", n->name);
  } else {
    const auto& d = std::get<IndexSelector::Descriptor>(selector.kind);
    Record(out, "Descriptor").field("target", d.target).field("properties", d.properties).end();
  }
}

void debug_append(std::string& out, const DropIndex& drop) {
  Record(out, "DropIndex")
      .field("selector", drop.selector)
      .field("if_exists", drop.if_exists)
      .end();
}

void debug_append(std::string& out, const ConstraintRequirement& requirement) {
  using R = ConstraintRequirement;
  // The cases are positions in the variant, not types, so they rely on the alternatives being
  // declared in the order unique, not null, key. Reordering them would compile and print wrong
  // names. Any other position goes to `default`, where `std::get` throws unless the value is a
  // `PropertyType`.
  switch (requirement.kind.index()) {
    case 0:
      out += "Unique";
      return;
    case 1:
      out += "NotNull";
      return;
    case 2:
      out += "Key";
      return;
    default:
      wrap(out, "PropertyType", std::get<R::PropertyType>(requirement.kind).type);
      return;
  }
}

void debug_append(std::string& out, const CreateConstraint& constraint) {
  Record(out, "CreateConstraint")
      .field("name", constraint.name)
      .field("if_not_exists", constraint.if_not_exists)
      .field("target", constraint.target)
      .field("properties", constraint.properties)
      .field("requirement", constraint.requirement)
      .end();
}

void debug_append(std::string& out, const ConstraintCommand& command) {
  using K = ConstraintCommand;
  if (const auto* c = std::get_if<K::Create>(&command.kind)) {
    wrap(out, "Create", c->constraint);
  } else if (const auto* d = std::get_if<K::Drop>(&command.kind)) {
    Record(out, "Drop").field("name", d->name).field("if_exists", d->if_exists).end();
  } else {
    // Reached by elimination, with no test for the alternative. A further command kind would also
    // be printed as Show until it gets a branch of its own.
    out += "Show";
  }
}

void debug_append(std::string& out, const SchemaCommand& command) {
  using S = SchemaCommand;
  // Works like the visit in `clause_impl`: one branch per alternative, chosen at compile time,
  // with a final assertion that rejects an alternative nobody handles.
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, S::ShowOntology>) {
          out += "ShowOntology";
        } else if constexpr (std::is_same_v<T, S::CreateIndex>) {
          // `S::CreateIndex` is the variant's alternative, while its `index` member is the record
          // of the same name in the namespace. Hence the name appears twice:
          // CreateIndex(CreateIndex { ... }).
          wrap(out, "CreateIndex", x.index);
        } else if constexpr (std::is_same_v<T, S::UnsupportedIndexType>) {
          Record(out, "UnsupportedIndexType")
              .field("index_type", x.index_type)
              .field("name", x.name)
              .end();
        } else if constexpr (std::is_same_v<T, S::DropIndex>) {
          wrap(out, "DropIndex", x.drop);
        } else if constexpr (std::is_same_v<T, S::ShowIndexes>) {
          out += "ShowIndexes";
        } else if constexpr (std::is_same_v<T, S::ShowProcedures>) {
          Record(out, "ShowProcedures").field("yield_items", x.yield_items).end();
        } else if constexpr (std::is_same_v<T, S::ShowFunctions>) {
          Record(out, "ShowFunctions").field("yield_items", x.yield_items).end();
        } else if constexpr (std::is_same_v<T, S::Constraint>) {
          wrap(out, "Constraint", x.command);
        } else {
          static_assert(sizeof(T) == 0, "unhandled schema command");
        }
      },
      command.kind);
}

// --- clause records

void debug_append(std::string& out, OutputFormat format) {
  // Every value other than `Default` prints as Csv, so a further output format would need its own
  // case to be told apart. The spatial probe kinds below follow the same two-way scheme.
  out += format == OutputFormat::Default ? "Default" : "Csv";
}

void debug_append(std::string& out, SetOperationKind kind) {
  // Indexed by the enumerator's value, 0 to 2, so the names have to stay in the order of
  // `SetOperationKind`.
  static constexpr std::string_view kNames[] = {"Union", "Intersect", "Except"};
  out += kNames[static_cast<std::size_t>(kind)];
}

void debug_append(std::string& out, SpatialProbeKind kind) {
  out += kind == SpatialProbeKind::Location ? "Location" : "Centroid";
}

// A record with one field still keeps its braces and field name, so a WHERE clause renders as
// Where(WhereClause { predicate: ... }) and not with the predicate directly in the parentheses.
void debug_append(std::string& out, const WhereClause& where) {
  Record(out, "WhereClause").field("predicate", where.predicate).end();
}

void debug_append(std::string& out, const DistinctNodeHint& hint) {
  Record(out, "DistinctNodeHint")
      .field("var", hint.var)
      .field("aggregate_only", hint.aggregate_only)
      .end();
}

// Fields such as `limit_hint`, `distinct_node_hint` and `node_anchors` are printed along with the
// patterns. If one were dropped as mere detail, a pass that changes nothing else would appear to
// have done nothing.
void debug_append(std::string& out, const MatchClause& match) {
  Record(out, "MatchClause")
      .field("patterns", match.patterns)
      .field("path_assignments", match.path_assignments)
      .field("limit_hint", match.limit_hint)
      .field("distinct_node_hint", match.distinct_node_hint)
      .field("where_clause", match.where_clause)
      .field("node_anchors", match.node_anchors)
      .end();
}

void debug_append(std::string& out, const ReturnItem& item) {
  Record(out, "ReturnItem").field("expression", item.expression).field("alias", item.alias).end();
}

void debug_append(std::string& out, const ReturnClause& ret) {
  Record(out, "ReturnClause")
      .field("items", ret.items)
      .field("distinct", ret.distinct)
      .field("having", ret.having)
      .field("lazy_eligible", ret.lazy_eligible)
      .field("group_limit_hint", ret.group_limit_hint)
      .end();
}

void debug_append(std::string& out, const WithClause& with) {
  Record(out, "WithClause")
      .field("items", with.items)
      .field("distinct", with.distinct)
      .field("where_clause", with.where_clause)
      .field("group_limit_hint", with.group_limit_hint)
      .end();
}

void debug_append(std::string& out, const OrderByClause& order_by) {
  Record(out, "OrderByClause").field("items", order_by.items).end();
}

// Skip and limit records both print a single `count`, so equal counts are told apart by the record
// name alone.
void debug_append(std::string& out, const SkipClause& skip) {
  Record(out, "SkipClause").field("count", skip.count).end();
}

void debug_append(std::string& out, const LimitClause& limit) {
  Record(out, "LimitClause").field("count", limit.count).end();
}

void debug_append(std::string& out, const UnwindClause& unwind) {
  Record(out, "UnwindClause")
      .field("expression", unwind.expression)
      .field("alias", unwind.alias)
      .field("consume_source", unwind.consume_source)
      .field("row_cap", unwind.row_cap)
      .end();
}

void debug_append(std::string& out, const LoadCsvClause& load) {
  Record(out, "LoadCsvClause")
      .field("with_headers", load.with_headers)
      .field("source", load.source)
      .field("variable", load.variable)
      .field("field_terminator", load.field_terminator)
      .end();
}

// The variant is named Union for all three set operations, and `kind` tells them apart: an
// INTERSECT renders as Union(UnionClause { all: false, query: ..., kind: Intersect }). The other
// query is printed in place, so chained operations give nested text.
void debug_append(std::string& out, const UnionClause& union_clause) {
  Record(out, "UnionClause")
      .field("all", union_clause.all)
      .field("query", union_clause.query)
      .field("kind", union_clause.kind)
      .end();
}

void debug_append(std::string& out, const CreateNodePattern& node) {
  Record(out, "CreateNodePattern")
      .field("variable", node.variable)
      .field("label", node.label)
      .field("extra_labels", node.extra_labels)
      .field("properties", node.properties)
      .field("label_params", node.label_params)
      .end();
}

void debug_append(std::string& out, const CreateEdgePattern& edge) {
  Record(out, "CreateEdgePattern")
      .field("variable", edge.variable)
      .field("connection_type", edge.connection_type)
      .field("direction", edge.direction)
      .field("properties", edge.properties)
      .field("type_param", edge.type_param)
      .end();
}

// The payloads are records with names of their own, so a node gives Node(CreateNodePattern { ...
// }). `SchemaTarget` also prints a Node, but with the fields directly in its braces.
void debug_append(std::string& out, const CreateElement& element) {
  if (const auto* n = std::get_if<CreateNodePattern>(&element.kind)) {
    wrap(out, "Node", *n);
  } else {
    wrap(out, "Edge", std::get<CreateEdgePattern>(element.kind));
  }
}

void debug_append(std::string& out, const CreatePattern& pattern) {
  Record(out, "CreatePattern").field("elements", pattern.elements).end();
}

void debug_append(std::string& out, const CreateClause& create) {
  Record(out, "CreateClause").field("patterns", create.patterns).end();
}

void debug_append(std::string& out, const PropertyPathSegment& segment) {
  if (const auto* f = std::get_if<PropertyPathSegment::Field>(&segment.kind)) {
    wrap(out, "Field", f->name);
  } else {
    wrap(out, "Index", std::get<PropertyPathSegment::Index>(segment.kind).index);
  }
}

// The label form gives the same text as the label form of `RemoveItem`. The two are distinguished
// by the enclosing SetClause or RemoveClause, so an item's text on its own does not say which
// operation it belongs to.
void debug_append(std::string& out, const SetItem& item) {
  if (const auto* l = std::get_if<SetItem::Label>(&item.kind)) {
    Record(out, "Label")
        .field("variable", l->variable)
        .field("label", l->label)
        .field("label_param", l->label_param)
        .end();
  } else if (const auto* p = std::get_if<SetItem::Property>(&item.kind)) {
    Record(out, "Property")
        .field("variable", p->variable)
        .field("property", p->property)
        .field("path", p->path)
        .field("expression", p->expression)
        .end();
  } else {
    const auto& m = std::get<SetItem::Map>(item.kind);
    // `replace` is part of the text because two map items may agree in both variable and
    // expression and still differ in this flag.
    Record(out, "Map")
        .field("variable", m.variable)
        .field("expression", m.expression)
        .field("replace", m.replace)
        .end();
  }
}

void debug_append(std::string& out, const SetClause& set) {
  Record(out, "SetClause").field("items", set.items).end();
}

void debug_append(std::string& out, const DeleteClause& del) {
  Record(out, "DeleteClause")
      .field("detach", del.detach)
      .field("expressions", del.expressions)
      .end();
}

void debug_append(std::string& out, const RemoveItem& item) {
  if (const auto* l = std::get_if<RemoveItem::Label>(&item.kind)) {
    Record(out, "Label")
        .field("variable", l->variable)
        .field("label", l->label)
        .field("label_param", l->label_param)
        .end();
  } else {
    const auto& p = std::get<RemoveItem::Property>(item.kind);
    Record(out, "Property").field("variable", p.variable).field("property", p.property).end();
  }
}

void debug_append(std::string& out, const RemoveClause& remove) {
  Record(out, "RemoveClause").field("items", remove.items).end();
}

// The same items under `on_create` and under `on_match` give different texts, because the field
// name precedes each of them.
void debug_append(std::string& out, const MergeClause& merge) {
  Record(out, "MergeClause")
      .field("pattern", merge.pattern)
      .field("on_create", merge.on_create)
      .field("on_match", merge.on_match)
      .end();
}

void debug_append(std::string& out, const CallClause& call) {
  Record(out, "CallClause")
      .field("procedure_name", call.procedure_name)
      .field("parameters", call.parameters)
      .field("yield_items", call.yield_items)
      .end();
}

// `Legacy` and `Named` both carry names, so the tag matters: Legacy(["x"]) and Named(["x"]) are
// different imports. A `Named` import with no names also stays distinct from the bare Empty, which
// is printed when none of the three tests matches.
void debug_append(std::string& out, const SubqueryImport& import) {
  using I = SubqueryImport;
  if (const auto* l = std::get_if<I::Legacy>(&import.kind)) {
    wrap(out, "Legacy", l->names);
  } else if (const auto* n = std::get_if<I::Named>(&import.kind)) {
    wrap(out, "Named", n->names);
  } else if (std::holds_alternative<I::All>(import.kind)) {
    out += "All";
  } else {
    out += "Empty";
  }
}

void debug_append(std::string& out, const AggregateTopK& top_k) {
  Record(out, "AggregateTopK")
      .field("limit", top_k.limit)
      .field("descending", top_k.descending)
      .end();
}

// The flag here is `ascending`, whereas `AggregateTopK` prints `descending`. The same true
// therefore stands for opposite orders in the two renderings.
void debug_append(std::string& out, const FusedSortKey& key) {
  Record(out, "FusedSortKey")
      .field("expression", key.expression)
      .field("ascending", key.ascending)
      .field("nulls", key.nulls)
      .field("return_item", key.return_item)
      .end();
}

// The stack is checked before each clause is rendered. Clauses nested inside others come back
// through this overload, so the check is repeated at each level; calling `clause_impl` directly
// would skip it and let deep nesting exhaust the stack. The lambda can capture by reference
// because the text is complete when the call returns.
void debug_append(std::string& out, const Clause& clause) {
  maybe_grow([&] { clause_impl(out, clause); });
}

// Has the same role for queries, which contain clauses that may in turn contain queries. With a
// check at both entry points, neither half of that cycle can recurse unchecked.
void debug_append(std::string& out, const CypherQuery& query) {
  maybe_grow([&] { query_impl(out, query); });
}

std::string render_clauses(const std::vector<Clause>& clauses) {
  std::string out;
  // No `debug_append` overload takes a vector, so the list goes straight to `put`, which writes
  // the brackets and separators. An empty clause list gives [].
  put(out, clauses);
  return out;
}

}  // namespace tarnel::engine::cypher
