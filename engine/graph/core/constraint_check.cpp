/*
 * Walks the graph's nodes and then its connections, filling one shared result with nodes grouped
 * by key values and with violations of required or typed properties. The node pass first folds the
 * flat declaration lists into a table by node type, while the connection pass scans its lists for
 * each record. An interner error in either pass ends the check without a result. The comparators
 * decide which key values share a group and which violations collapse into one.
 */
#include "engine/graph/core/constraint_check.h"

#include <algorithm>
#include <compare>

#include "engine/base/result.h"
#include "engine/datatypes/value_compare.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/storage/edge_endpoints.h"

namespace tarnel::engine {

namespace {

using records::PropertyTypeCode;

// What one node type has to satisfy, gathered so that the node pass needs a single lookup per
// node.
struct TypeConstraints {
  std::vector<std::vector<std::string>> keys;
  std::vector<std::string> required;
  std::vector<std::pair<std::string, PropertyTypeCode>> typed;
};

// Null both without a schema definition and for a type it does not list; otherwise the pointer
// refers into the graph's own schema.
const records::NodeSchemaDefinition* node_schema(const DirGraph& graph, std::string_view type) {
  const auto& schema = graph.declarations.schema_definition;
  if (!schema) return nullptr;
  const auto it = schema->node_schemas.find(std::string(type));
  return it == schema->node_schemas.end() ? nullptr : &it->second;
}

std::vector<PropertyTypeTriple> triples_of(const records::PropertyTypeConstraints& table) {
  std::vector<PropertyTypeTriple> out;
  for (const auto& [type, properties] : table) {
    for (const auto& [name, code] : properties) out.emplace_back(type, name, code);
  }
  return out;
}

// A type gets an entry only when something is declared for it, so an empty table means there is
// nothing to check. The transparent `std::less<>` lets the node pass search by string_view.
std::map<std::string, TypeConstraints, std::less<>> constraint_table(const DirGraph& graph) {
  std::map<std::string, TypeConstraints, std::less<>> table;
  for (auto& [type, names] : key_constraint_lists(graph)) table[type].keys.push_back(names);
  for (const std::string& type : node_type_names(graph)) {
    // If ["id"] is also declared explicitly, the list appears twice, which is harmless: both
    // copies lead to the same group, and its node set holds each node once.
    if (primary_key_of(graph, type) == "id") table[type].keys.push_back({"id"});
  }
  for (auto& [type, name] : required_property_pairs(graph)) table[type].required.push_back(name);
  for (auto& [type, name, code] : node_property_type_triples(graph)) {
    table[type].typed.emplace_back(name, code);
  }
  return table;
}

// A missing property and a stored Null count as the same thing in all the node checks.
bool absent(const std::optional<Value>& v) { return !v || v->is_null(); }

std::expected<void, EngineError> node_pass(const DirGraph& graph, ConstraintCheckResult& out) {
  const auto table = constraint_table(graph);
  if (table.empty()) return {};
  auto nodes = backend_node_iter(graph.backend);
  while (const auto node = nodes.next()) {
    const auto key = backend_node_type(graph.backend, *node);
    if (!key) continue;
    TARNEL_TRY(std::string_view type, graph.interner.resolve(*key));
    const auto entry = table.find(type);
    if (entry == table.end()) continue;
    const TypeConstraints& c = entry->second;
    for (const auto& names : c.keys) {
      std::vector<Value> values;
      for (const std::string& name : names) {
        auto v = node_field_by_name(graph, type, *node, name);
        // Stopping early leaves `values` shorter than `names`, which the size test below turns
        // into a skip: a node with an incomplete key joins no group.
        if (absent(v)) break;
        values.push_back(std::move(*v));
      }
      if (values.size() != names.size()) continue;
      // Nodes with a unique key are recorded too, as groups of one. With names ["city", "zip"],
      // nodes 4 and 9 both holding ("Rome", 10) end up in one group {4, 9}.
      out.key_groups[KeyGroupKey{std::string(type), names, std::move(values)}].insert(*node);
    }
    const auto provisional = node_field_by_name(graph, type, *node, "_provisional");
    // Only a Boolean true exempts a node, and only from the required properties; its keys and
    // property types are still checked.
    const bool exempt =
        provisional && provisional->kind() == ValueKind::Boolean && provisional->as_boolean();
    if (!exempt) {
      for (const std::string& name : c.required) {
        // The type was already resolved above, so a required field of this name is met without
        // looking for a stored property.
        if (name == "type") continue;
        if (absent(node_field_by_name(graph, type, *node, name))) {
          out.violations.insert(SchemaViolation{ConstraintElement::Node, *node, std::string(type),
                                                name, std::nullopt, Value::null()});
        }
      }
    }
    for (const auto& [name, code] : c.typed) {
      auto v = node_field_by_name(graph, type, *node, name);
      // An absent value is no type violation; whether it may be absent is for the required list to
      // say.
      if (absent(v) || value_matches_property_type(*v, code)) continue;
      out.violations.insert(SchemaViolation{ConstraintElement::Node, *node, std::string(type), name,
                                            code, std::move(*v)});
    }
  }
  return {};
}

// Compares hashed keys rather than text; the pointer returned refers into the record and is null
// when the property is not stored.
const Value* edge_value(const EdgeRecord& record, std::string_view name) {
  const InternedKey key = InternedKey::of(name);
  for (const auto& [k, v] : record.properties) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::expected<void, EngineError> connection_pass(const DirGraph& graph,
                                                 ConstraintCheckResult& out) {
  const auto& required = graph.declarations.rel_ddl_not_null_constraints;
  const auto typed = connection_property_type_triples(graph);
  if (required.empty() && typed.empty()) return {};
  // Held until the pass returns, because the loop works on pointers to records owned by the
  // backend.
  const auto scope = arena_begin_read(graph.backend);
  const std::uint64_t bound = backend_edge_bound(graph.backend);
  // The counter is wider than the 32-bit edge index, so a bound of 2^32 would still end the loop
  // instead of wrapping to 0.
  for (std::uint64_t e = 0; e < bound; ++e) {
    const auto edge = static_cast<std::uint32_t>(e);
    const EdgeRecord* record = backend_edge_record(graph.backend, edge);
    // Indexes below the bound may have no record, so the bound is not a count of connections.
    if (record == nullptr) continue;
    TARNEL_TRY(std::string_view type, graph.interner.resolve(record->connection_type));
    for (const auto& [conn, name] : required) {
      if (conn != type) continue;
      const Value* v = edge_value(*record, name);
      if (v == nullptr || v->is_null()) {
        out.violations.insert(SchemaViolation{ConstraintElement::Connection, edge,
                                              std::string(type), name, std::nullopt,
                                              Value::null()});
      }
    }
    for (const auto& [conn, name, code] : typed) {
      if (conn != type) continue;
      const Value* v = edge_value(*record, name);
      if (v == nullptr || v->is_null() || value_matches_property_type(*v, code)) continue;
      out.violations.insert(
          SchemaViolation{ConstraintElement::Connection, edge, std::string(type), name, code, *v});
    }
  }
  return {};
}

// Lexicographic by `value_cmp`; when one list is a prefix of the other the shorter comes first, so
// [1, 2] sorts before [1, 2, 0].
std::weak_ordering values_order(const std::vector<Value>& a, const std::vector<Value>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (const auto c = value_cmp(a[i], b[i]); c != 0) return c;
  }
  return a.size() <=> b.size();
}

}  // namespace

bool SchemaViolationLess::operator()(const SchemaViolation& a, const SchemaViolation& b) const {
  // An empty `expected` orders before any code, so a missing required property precedes a type
  // violation of the same property. `found` stays out of the tie because values are ordered by
  // `value_cmp`.
  const auto head = std::tie(a.element, a.index, a.type_name, a.property, a.expected) <=>
                    std::tie(b.element, b.index, b.type_name, b.property, b.expected);
  if (head != 0) return head < 0;
  return value_cmp(a.found, b.found) < 0;
}

bool KeyGroupKeyLess::operator()(const KeyGroupKey& a, const KeyGroupKey& b) const {
  const auto head = std::tie(a.type_name, a.properties) <=> std::tie(b.type_name, b.properties);
  if (head != 0) return head < 0;
  // Values that `value_cmp` treats as equal fall into the same group, so this line defines what a
  // duplicate key is.
  return values_order(a.values, b.values) < 0;
}

// Kinds are matched without conversion: an Int64 3 does not satisfy Float. Null satisfies no code,
// which is why both passes filter it out first.
bool value_matches_property_type(const Value& value, PropertyTypeCode code) {
  const ValueKind k = value.kind();
  switch (code) {
    case PropertyTypeCode::Boolean:
      return k == ValueKind::Boolean;
    case PropertyTypeCode::String:
      return k == ValueKind::String;
    case PropertyTypeCode::Integer:
      return k == ValueKind::Int64 || k == ValueKind::UniqueId;
    case PropertyTypeCode::Float:
      return k == ValueKind::Float64;
    case PropertyTypeCode::Date:
      return k == ValueKind::DateTime;
    case PropertyTypeCode::LocalDateTime:
      return k == ValueKind::Timestamp;
    case PropertyTypeCode::Duration:
      return k == ValueKind::Duration;
    case PropertyTypeCode::Point:
      return k == ValueKind::Point;
  }
  // Reached only for a code outside the enumerators above, which no value matches.
  return false;
}

std::expected<ConstraintCheckResult, EngineError> check_schema_constraints(const DirGraph& graph) {
  ConstraintCheckResult out;
  TARNEL_TRY_VOID(node_pass(graph, out));
  TARNEL_TRY_VOID(connection_pass(graph, out));
  return out;
}

std::optional<std::string> primary_key_of(const DirGraph& graph, std::string_view node_type) {
  const auto* schema = node_schema(graph, node_type);
  return schema ? schema->primary_key : std::nullopt;
}

std::vector<std::string> required_keys_of(const DirGraph& graph, std::string_view node_type) {
  const auto* schema = node_schema(graph, node_type);
  if (schema == nullptr) return {};
  std::vector<std::string> out = schema->required_fields;
  // The primary key counts as required even if the schema does not list it: required fields [name]
  // with primary key id give [name, id], and [id, name] stays as it is.
  if (schema->primary_key && std::ranges::find(out, *schema->primary_key) == out.end()) {
    out.push_back(*schema->primary_key);
  }
  return out;
}

std::uint8_t is_schema_backed_key(const DirGraph& graph, std::string_view node_type,
                                  const std::vector<std::string>& properties) {
  // Has to come first, since the loop below would find nothing missing in an empty list and accept
  // it.
  if (properties.empty()) return 0;
  if (properties.size() == 1 && primary_key_of(graph, node_type) == properties[0]) return 2;
  const auto required = required_keys_of(graph, node_type);
  for (const std::string& p : properties) {
    // One property that is not required rejects the whole list: with [name, id] required, [id,
    // name] gives 2 and [name, age] gives 0.
    if (std::ranges::find(required, p) == required.end()) return 0;
  }
  return 2;
}

std::vector<std::pair<std::string, std::vector<std::string>>> key_constraint_lists(
    const DirGraph& graph) {
  // Sorts a copy, leaving the graph's own list in its declared order.
  auto out = graph.unique_constraint_keys;
  std::ranges::sort(out);
  return out;
}

std::vector<std::pair<std::string, std::string>> required_property_pairs(const DirGraph& graph) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto& schema = graph.declarations.schema_definition;
  if (schema) {
    for (const auto& [type, _] : schema->node_schemas) {
      for (std::string& name : required_keys_of(graph, type)) out.emplace_back(type, name);
    }
  }
  // Sorting has to precede `unique`, which removes only neighbouring duplicates, such as those
  // from a field the schema lists twice.
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<PropertyTypeTriple> node_property_type_triples(const DirGraph& graph) {
  return triples_of(graph.declarations.ddl_property_type_constraints);
}

std::vector<PropertyTypeTriple> connection_property_type_triples(const DirGraph& graph) {
  return triples_of(graph.declarations.rel_ddl_property_type_constraints);
}

std::string constraint_kind_debug(const std::optional<records::PropertyTypeCode>& expected) {
  // Indexed by the numeric value of the code, so the names must stay in the order of the enum:
  // code 2 gives "Typed(Integer)".
  static constexpr std::string_view kTypeNames[] = {
      "Boolean", "String", "Integer", "Float", "Date", "LocalDateTime", "Duration", "Point"};
  if (!expected) return "Required";
  return "Typed(" + std::string(kTypeNames[static_cast<std::size_t>(*expected)]) + ")";
}

}  // namespace tarnel::engine
