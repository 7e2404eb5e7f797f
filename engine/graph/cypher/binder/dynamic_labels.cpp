/*
 * Two walks over a parsed query. Resolver changes the tree: it replaces labels and relationship
 * types given as parameters with their text and checks that the parameters of pattern property
 * maps are present. It stops at the first error and keeps it for resolve_query_parameters to
 * return. Collector leaves the tree as it is and adds parameter names to the caller's set, fused
 * clauses included. Both hand expressions and predicates to tree_walk, which calls back into their
 * hooks. Resolving empties the lists of label parameters, so a collection made afterwards no
 * longer finds those names.
 */
#include "engine/graph/cypher/binder/dynamic_labels.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "engine/graph/cypher/ast/tree_walk.h"

namespace tarnel::engine::cypher {
namespace {

// For the name x the text is "Missing parameter: $x": the dollar sign is literal and only the
// braces are replaced.
EngineError missing_parameter(std::string_view name) {
  return EngineError::execution(fmt::format("Missing parameter: ${}", name));
}

// ---- resolution ------------------------------------------------------------------------------

struct Resolver {
  const QueryParams& params;
  // Set whenever a step returns false. resolve_query_parameters dereferences it on failure, so a
  // new step that returns false must go through fail first.
  std::optional<EngineError> error;

  bool fail(EngineError e) {
    error = std::move(e);
    return false;
  }

  // Resolves `param` into `target`; false (with the error kept) when it cannot.
  bool resolve(const std::string& param, std::string& target) {
    // target is written only after the lookup succeeded, so a missing or non-string parameter
    // leaves the old label text in place.
    auto text = dynamic_label_param_value(params, param);
    if (!text) return fail(std::move(text.error()));
    target = std::move(*text);
    return true;
  }

  bool node(NodePattern& node) {
    // The list is moved out and left empty, so a resolved node no longer counts as having label
    // parameters and a second pass over it looks up nothing.
    std::vector<ParamLabel> label_params = std::exchange(node.label_params, {});
    for (const ParamLabel& label : label_params) {
      std::string text;
      if (!resolve(label.param, text)) return false;
      // With alt_labels, slots index that list directly. Without it, slot 0 is node_type and slot
      // n is extra_labels[n - 1], so slot 2 writes extra_labels[1]. A slot beyond the end of the
      // list is skipped.
      if (node.alt_labels) {
        if (label.slot < node.alt_labels->size()) (*node.alt_labels)[label.slot] = text;
        // The first alternative is also held in node_type, so both places must receive the text or
        // they would disagree.
        if (label.slot == 0) node.node_type = text;
      } else if (label.slot == 0) {
        node.node_type = text;
      } else if (label.slot - 1 < node.extra_labels.size()) {
        node.extra_labels[label.slot - 1] = text;
      }
    }
    // Property parameters are only checked for presence here, not written into the pattern. Labels
    // come first, so when both are missing the label's error is the one reported.
    return properties(node.properties);
  }

  bool edge(EdgePattern& edge) {
    // Works as for node labels, with one difference: without connection_types there is a single
    // type, so only slot 0 has a place to go.
    std::vector<ParamLabel> type_params = std::exchange(edge.type_params, {});
    for (const ParamLabel& type : type_params) {
      std::string text;
      if (!resolve(type.param, text)) return false;
      if (edge.connection_types) {
        if (type.slot < edge.connection_types->size()) (*edge.connection_types)[type.slot] = text;
        if (type.slot == 0) edge.connection_type = text;
      } else if (type.slot == 0) {
        edge.connection_type = text;
      }
    }
    return properties(edge.properties);
  }

  bool properties(const std::optional<PropertyConditions>& conditions) {
    auto checked = check_property_map_params(conditions, params);
    if (!checked) return fail(std::move(checked.error()));
    return true;
  }

  // Elements are resolved in pattern order, so the leftmost failing one decides the error. An
  // element is a node or else a relationship, which is why edge() is dereferenced without a test.
  bool match_pattern(Pattern& pattern) {
    for (PatternElement& element : pattern.elements) {
      if (NodePattern* n = element.node()) {
        if (!node(*n)) return false;
      } else if (!edge(*element.edge())) {
        return false;
      }
    }
    return true;
  }

  bool create_pattern(CreatePattern& pattern) {
    for (CreateElement& element : pattern.elements) {
      if (auto* n = std::get_if<CreateNodePattern>(&element.kind)) {
        // Created nodes have no alternatives: slot 0 is the label and slot 1 goes to
        // extra_labels[0].
        std::vector<ParamLabel> label_params = std::exchange(n->label_params, {});
        for (const ParamLabel& label : label_params) {
          std::string text;
          if (!resolve(label.param, text)) return false;
          if (label.slot == 0) {
            n->label = text;
          } else if (label.slot - 1 < n->extra_labels.size()) {
            n->extra_labels[label.slot - 1] = text;
          }
        }
      } else if (auto* e = std::get_if<CreateEdgePattern>(&element.kind)) {
        if (e->type_param) {
          // The name must be an object of its own: exchange returns a temporary optional that ends
          // with this statement, and the field it came from is already empty.
          const std::string param = *std::exchange(e->type_param, std::nullopt);
          if (!resolve(param, e->connection_type)) return false;
        }
      }
    }
    return true;
  }

  // A label item (LabelCheck, SET n:$x, REMOVE n:$x): its parameter becomes its label.
  template <class Item>
  bool label_item(Item& item) {
    if (!item.label_param) return true;
    const std::string param = *std::exchange(item.label_param, std::nullopt);
    return resolve(param, item.label);
  }

  bool set_items(std::vector<SetItem>& items) {
    for (SetItem& item : items) {
      // A label item has its own parameter; the other kinds carry an expression, which may hold
      // label checks or subquery patterns deeper down.
      const bool ok = std::visit(
          [&](auto& it) -> bool {
            using T = std::remove_cvref_t<decltype(it)>;
            if constexpr (std::is_same_v<T, SetItem::Label>) {
              return label_item(it);
            } else {
              return expression(it.expression);
            }
          },
          item.kind);
      if (!ok) return false;
    }
    return true;
  }

  // The walk gets this object as its visitor, which is how a label check or a pattern nested
  // inside an expression gets resolved.
  bool expression(Expression& e) { return tree_walk::walk_expression(e, *this); }
  bool predicate(Predicate& p) { return tree_walk::walk_predicate(p, *this); }

  // Hooks of the tree walk.
  bool parameter(const std::string&) { return true; }
  bool label_check(Predicate::LabelCheck& check) { return label_item(check); }
  bool subquery_pattern(Pattern& pattern) { return match_pattern(pattern); }

  bool items(std::vector<ReturnItem>& items) {
    for (ReturnItem& item : items) {
      if (!expression(item.expression)) return false;
    }
    return true;
  }

  bool match(MatchClause& m) {
    for (Pattern& pattern : m.patterns) {
      if (!match_pattern(pattern)) return false;
    }
    return !m.where_clause || predicate(m.where_clause->predicate);
  }

  bool clauses(std::vector<Clause>& list) {
    for (Clause& clause : list) {
      // this-> is needed because the loop variable hides the member function of the same name.
      if (!this->clause(clause)) return false;
    }
    return true;
  }

  bool clause(Clause& clause) {
    return std::visit(
        [&](auto& c) -> bool {
          using T = std::remove_cvref_t<decltype(c)>;
          if constexpr (std::is_same_v<T, Clause::Match> ||
                        std::is_same_v<T, Clause::OptionalMatch>) {
            return match(c.clause);
          } else if constexpr (std::is_same_v<T, Clause::Where> ||
                               std::is_same_v<T, Clause::Filter>) {
            return predicate(c.clause.predicate);
          } else if constexpr (std::is_same_v<T, Clause::Return>) {
            return items(c.clause.items);
          } else if constexpr (std::is_same_v<T, Clause::With>) {
            if (!items(c.clause.items)) return false;
            return !c.clause.where_clause || predicate(c.clause.where_clause->predicate);
          } else if constexpr (std::is_same_v<T, Clause::Union>) {
            // The bodies of UNION, FOREACH and CALL { } come back through clauses(), so an error
            // inside one ends the outer walk too.
            return clauses(c.clause.query->clauses);
          } else if constexpr (std::is_same_v<T, Clause::Create>) {
            for (CreatePattern& pattern : c.clause.patterns) {
              if (!create_pattern(pattern)) return false;
            }
            return true;
          } else if constexpr (std::is_same_v<T, Clause::Set>) {
            return set_items(c.clause.items);
          } else if constexpr (std::is_same_v<T, Clause::Remove>) {
            for (RemoveItem& item : c.clause.items) {
              if (auto* label = std::get_if<RemoveItem::Label>(&item.kind)) {
                if (!label_item(*label)) return false;
              }
            }
            return true;
          } else if constexpr (std::is_same_v<T, Clause::Merge>) {
            if (!create_pattern(c.clause.pattern)) return false;
            if (c.clause.on_create && !set_items(*c.clause.on_create)) return false;
            return !c.clause.on_match || set_items(*c.clause.on_match);
          } else if constexpr (std::is_same_v<T, Clause::Foreach>) {
            return clauses(c.body);
          } else if constexpr (std::is_same_v<T, Clause::CallSubquery>) {
            return clauses(c.body->clauses);
          } else {
            return true;
          }
        },
        clause.kind);
  }
};

// ---- collection ------------------------------------------------------------------------------

struct Collector {
  ParameterNameSet& names;

  // The hooks return true so that the walk carries on and gathers the rest of the names instead of
  // ending at the first.
  bool parameter(const std::string& name) {
    names.insert(name);
    return true;
  }
  bool label_check(const Predicate::LabelCheck& check) {
    if (check.label_param) names.insert(*check.label_param);
    return true;
  }
  bool subquery_pattern(const Pattern& pattern) {
    this->pattern(pattern);
    return true;
  }

  // The result is dropped because the hooks above return true in every case, so it carries no
  // news.
  void expression(const Expression& e) { (void)tree_walk::walk_expression(e, *this); }
  void predicate(const Predicate& p) { (void)tree_walk::walk_predicate(p, *this); }
  void predicate(const std::optional<Predicate>& p) {
    if (p) predicate(*p);
  }

  void conditions(const std::optional<PropertyConditions>& conditions) {
    if (!conditions) return;
    for (const auto& [name, condition] : *conditions) {
      // Of a property map such as {id: $id, kind: 'a'} only the first entry adds a name: an
      // EqualsParam condition holds a bare parameter name.
      if (const auto* p = std::get_if<PropertyCondition::EqualsParam>(&condition.kind)) {
        names.insert(p->name);
      }
    }
  }

  void pattern(const Pattern& pattern) {
    for (const PatternElement& element : pattern.elements) {
      if (const NodePattern* n = element.node()) {
        for (const ParamLabel& label : n->label_params) names.insert(label.param);
        conditions(n->properties);
      } else if (const EdgePattern* e = element.edge()) {
        for (const ParamLabel& type : e->type_params) names.insert(type.param);
        conditions(e->properties);
      }
    }
  }

  void match(const MatchClause& m) {
    for (const Pattern& p : m.patterns) pattern(p);
    if (m.where_clause) predicate(m.where_clause->predicate);
  }

  void items(const std::vector<ReturnItem>& items) {
    for (const ReturnItem& item : items) expression(item.expression);
  }
  void ret(const ReturnClause& r) {
    items(r.items);
    predicate(r.having);
  }
  void with(const WithClause& w) {
    items(w.items);
    if (w.where_clause) predicate(w.where_clause->predicate);
  }
  // Fused clauses keep their sort keys apart from the return items, so a parameter that appears
  // only in the ordering is found here.
  void sort_keys(const std::vector<FusedSortKey>& keys) {
    for (const FusedSortKey& key : keys) expression(key.expression);
  }

  void create_pattern(const CreatePattern& pattern) {
    for (const CreateElement& element : pattern.elements) {
      if (const auto* n = std::get_if<CreateNodePattern>(&element.kind)) {
        for (const ParamLabel& label : n->label_params) names.insert(label.param);
        // Unlike the property maps of MATCH, the values written by CREATE and MERGE are full
        // expressions, so {total: $a + $b} yields both names.
        for (const auto& [key, value] : n->properties) expression(value);
      } else if (const auto* e = std::get_if<CreateEdgePattern>(&element.kind)) {
        if (e->type_param) names.insert(*e->type_param);
        for (const auto& [key, value] : e->properties) expression(value);
      }
    }
  }

  void set_items(const std::vector<SetItem>& items) {
    for (const SetItem& item : items) {
      std::visit(
          [&](const auto& it) {
            using T = std::remove_cvref_t<decltype(it)>;
            if constexpr (std::is_same_v<T, SetItem::Label>) {
              if (it.label_param) names.insert(*it.label_param);
            } else if constexpr (std::is_same_v<T, SetItem::Property>) {
              // For SET n.list[$i] = $v the index in the path gives i and the right-hand side
              // gives v. Path segments of other kinds are passed over.
              for (const PropertyPathSegment& segment : it.path) {
                if (const auto* index = std::get_if<PropertyPathSegment::Index>(&segment.kind)) {
                  expression(index->index);
                }
              }
              expression(it.expression);
            } else {
              expression(it.expression);
            }
          },
          item.kind);
    }
  }

  void clauses(const std::vector<Clause>& list) {
    for (const Clause& c : list) clause(c);
  }

  void clause(const Clause& clause) {
    std::visit(
        [&](const auto& c) {
          using T = std::remove_cvref_t<decltype(c)>;
          if constexpr (std::is_same_v<T, Clause::Match> ||
                        std::is_same_v<T, Clause::OptionalMatch>) {
            match(c.clause);
          } else if constexpr (std::is_same_v<T, Clause::Where> ||
                               std::is_same_v<T, Clause::Filter>) {
            predicate(c.clause.predicate);
          } else if constexpr (std::is_same_v<T, Clause::Return>) {
            ret(c.clause);
          } else if constexpr (std::is_same_v<T, Clause::With>) {
            with(c.clause);
          } else if constexpr (std::is_same_v<T, Clause::OrderBy>) {
            for (const OrderItem& item : c.clause.items) expression(item.expression);
          } else if constexpr (std::is_same_v<T, Clause::Skip> ||
                               std::is_same_v<T, Clause::Limit>) {
            expression(c.clause.count);
          } else if constexpr (std::is_same_v<T, Clause::Unwind>) {
            expression(c.clause.expression);
          } else if constexpr (std::is_same_v<T, Clause::LoadCsv>) {
            expression(c.clause.source);
          } else if constexpr (std::is_same_v<T, Clause::Union>) {
            clauses(c.clause.query->clauses);
          } else if constexpr (std::is_same_v<T, Clause::Create>) {
            for (const CreatePattern& p : c.clause.patterns) create_pattern(p);
          } else if constexpr (std::is_same_v<T, Clause::Set>) {
            set_items(c.clause.items);
          } else if constexpr (std::is_same_v<T, Clause::Delete>) {
            for (const Expression& e : c.clause.expressions) expression(e);
          } else if constexpr (std::is_same_v<T, Clause::Remove>) {
            for (const RemoveItem& item : c.clause.items) {
              if (const auto* label = std::get_if<RemoveItem::Label>(&item.kind)) {
                if (label->label_param) names.insert(*label->label_param);
              }
            }
          } else if constexpr (std::is_same_v<T, Clause::Merge>) {
            create_pattern(c.clause.pattern);
            if (c.clause.on_create) set_items(*c.clause.on_create);
            if (c.clause.on_match) set_items(*c.clause.on_match);
          } else if constexpr (std::is_same_v<T, Clause::Foreach>) {
            // The list is read outside the body, but both add to the same set: FOREACH (x IN $xs |
            // SET x.v = $v) yields xs and v.
            expression(c.list);
            clauses(c.body);
          } else if constexpr (std::is_same_v<T, Clause::Call>) {
            // The map key is the procedure's own parameter name, not a query parameter; only names
            // inside its value count.
            for (const auto& [name, value] : c.clause.parameters) expression(value);
          } else if constexpr (std::is_same_v<T, Clause::CallSubquery>) {
            clauses(c.body->clauses);
          } else if constexpr (std::is_same_v<T, Clause::FusedOptionalMatchAggregate>) {
            // A fused clause holds the clauses it replaced as members, so they are visited by the
            // same methods as the separate clauses. A new fused kind needs its own branch here, or
            // its parameters go uncounted.
            match(c.match_clause);
            with(c.with_clause);
          } else if constexpr (std::is_same_v<T, Clause::FusedVectorScoreTopK>) {
            ret(c.return_clause);
            expression(c.score_call);
          } else if constexpr (std::is_same_v<T, Clause::FusedTextBm25TopK>) {
            ret(c.return_clause);
            expression(c.score_call);
            sort_keys(c.sort_keys);
          } else if constexpr (std::is_same_v<T, Clause::FusedMatchReturnAggregate>) {
            match(c.match_clause);
            ret(c.return_clause);
          } else if constexpr (std::is_same_v<T, Clause::FusedMatchWithAggregate>) {
            match(c.match_clause);
            with(c.with_clause);
            if (c.secondary_match) match(*c.secondary_match);
          } else if constexpr (std::is_same_v<T, Clause::FusedOrderByTopK>) {
            ret(c.return_clause);
            sort_keys(c.sort_keys);
          } else if constexpr (std::is_same_v<T, Clause::FusedNodeScanAggregate>) {
            match(c.match_clause);
            predicate(c.where_predicate);
            ret(c.return_clause);
            sort_keys(c.input_order);
          } else if constexpr (std::is_same_v<T, Clause::FusedNodeScanTopK>) {
            match(c.match_clause);
            predicate(c.where_predicate);
            ret(c.return_clause);
            sort_keys(c.sort_keys);
          } else if constexpr (std::is_same_v<T, Clause::SpatialJoin>) {
            predicate(c.remainder);
          }
          // Finish, schema commands and the single counts read no parameter.
        },
        clause.kind);
  }
};

}  // namespace

std::expected<std::string, EngineError> dynamic_label_param_value(const QueryParams& params,
                                                                  std::string_view name) {
  const auto it = params.find(name);
  // Absence is tested before the kind, so the two failures give different messages: no entry for
  // the name, or an entry that holds, for example, an integer. A parameter present with null also
  // takes the second path, since its kind is not String.
  if (it == params.end()) {
    return std::unexpected(EngineError::execution(
        fmt::format("Missing parameter: ${} (used as a label or relationship type)", name)));
  }
  if (it->second.kind() == ValueKind::String) return std::string(it->second.as_string());
  return std::unexpected(EngineError::execution(fmt::format(
      "Parameter ${} is used as a label or relationship type, so it must be a string, but a {} "
      "was supplied.",
      name, value_type_name(it->second.kind()))));
}

// Only presence counts: a parameter supplied with a null value is not missing. Conditions of the
// other kinds give none. The name is copied, so it outlives the condition.
std::optional<std::string> missing_matcher_parameter(const PropertyCondition& condition,
                                                     const QueryParams& params) {
  const auto* p = std::get_if<PropertyCondition::EqualsParam>(&condition.kind);
  if (p == nullptr || params.contains(p->name)) return std::nullopt;
  return p->name;
}

std::expected<void, EngineError> check_property_map_params(
    const std::optional<PropertyConditions>& properties, const QueryParams& params) {
  if (!properties) return {};
  // All absent names are gathered before one is chosen, so the error does not depend on the order
  // of the map. For {x: $b, y: $a} with neither supplied, the message names a.
  std::vector<std::string> missing;
  for (const auto& [key, condition] : *properties) {
    if (auto name = missing_matcher_parameter(condition, params)) {
      missing.push_back(std::move(*name));
    }
  }
  if (missing.empty()) return {};
  return std::unexpected(missing_parameter(*std::ranges::min_element(missing)));
}

std::expected<void, EngineError> resolve_query_parameters(std::vector<Clause>& clauses,
                                                          const QueryParams& params) {
  // The resolver starts with no error, and a false result means that fail has stored one, which is
  // moved out here.
  Resolver resolver{params, std::nullopt};
  if (!resolver.clauses(clauses)) return std::unexpected(std::move(*resolver.error));
  return {};
}

// Names already in the set stay, so a caller can run this over one clause after another and gather
// the names of a whole query.
void collect_parameter_names(const Clause& clause, ParameterNameSet& names) {
  Collector collector{names};
  collector.clause(clause);
}

}  // namespace tarnel::engine::cypher
