/*
 * Answers property reads on a variable of a row and on computed values. A variable is looked up as
 * a node, an edge, a path and then a projected value, and the first match decides, even when its
 * answer is Null. Both forms send durations, nodes, relationships and maps through one shared
 * function. They part on the other kinds: a projected scalar without properties is returned as it
 * is, while a computed one gives Null.
 */
#include "engine/graph/cypher/exec/expression/property_access.h"

#include <optional>
#include <string>

#include "engine/base/white_space.h"
#include "engine/datatypes/calendar.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/node_property_access.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/cypher/exec/expression/row_scope.h"
#include "engine/graph/cypher/values/value_coercions.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/values/element_values.h"

namespace tarnel::engine::cypher {
namespace {

using ValueResult = Result<Value, EngineError>;

constexpr std::int64_t kSecondsPerDayOfDuration = 86400;

// Which form reads a value: a projected variable (n.p) or a computed value ((expr).p).
enum class Form { Projected, Computed };

Value int_value(std::int64_t v) { return Value::int64(v); }

// Reads one component of a date. The projected form knows only year, month and day; the rest is
// reserved for computed values.
Value date_part(Date date, std::string_view name, Form form) {
  const CivilDate civil = civil_from_days(date.days);
  if (name == "year") return int_value(civil.year);
  if (name == "month") return int_value(civil.month);
  if (name == "day") return int_value(civil.day);
  if (form == Form::Projected) return Value::null();
  // The inner remainder is made non-negative so that days before 1970 work too. Day 0 gives (0 +
  // 3) % 7 + 1 = 4, Thursday; day -1 gives 6, then 9 % 7 + 1 = 3, Wednesday.
  if (name == "dayOfWeek") {
    // 1970-01-01 was a Thursday, ISO weekday 4.
    const std::int64_t since_thursday = ((std::int64_t{date.days} % 7) + 7) % 7;
    return int_value((since_thursday + 3) % 7 + 1);
  }
  if (name == "dayOfYear") {
    // Counted from 1: 1 January gives 1, 1 February gives 32.
    return int_value(date.days - days_from_civil(CivilDate{civil.year, 1, 1}) + 1);
  }
  // A date has no time of day, so these are 0 and not Null.
  if (name == "hour" || name == "minute" || name == "second") return int_value(0);
  if (name == "epochSeconds") return int_value(date_epoch_seconds(date));
  return Value::null();
}

// Each name converts a whole stored component and is not what remains after larger units: 5400
// seconds read as 90 minutes and also as 1 hour, 30 months as 2 years. Days are never derived from
// months or seconds.
Value duration_part(const Duration& d, std::string_view name) {
  if (name == "days") return int_value(d.days);
  if (name == "months") return int_value(d.months);
  if (name == "years") return int_value(d.months / 12);
  if (name == "seconds") return int_value(d.seconds);
  if (name == "minutes") return int_value(d.seconds / 60);
  if (name == "hours") return int_value(d.seconds / 3600);
  return Value::null();
}

// The fixed names win over stored properties, so a property called "type" or "id" cannot be read
// through this function.
Value relationship_part(const RelValue& rel, std::string_view name) {
  if (name == "id") return int_value(rel.id);
  if (name == "start" || name == "start_id") return int_value(rel.start_id);
  if (name == "end" || name == "end_id") return int_value(rel.end_id);
  if (name == "type") return Value::string(rel.rel_type);
  const Value* v = prop_map_lookup(rel.properties, name);
  return v != nullptr ? *v : Value::null();
}

Value node_value_part(const DirGraph& graph, const NodeValue& node, std::string_view name) {
  // The name is tried as written first, so a property stored under exactly that spelling wins over
  // the one its canonical name points to.
  if (const Value* v = prop_map_lookup(node.properties, name)) return *v;
  const std::string_view type = node.labels.empty() ? std::string_view() : node.labels.front();
  if (const Value* v =
          prop_map_lookup(node.properties, canonical_property_name(graph, type, name))) {
    return *v;
  }
  return Value::null();
}

ValueResult node_ref_part(const DirGraph& graph, std::uint32_t node, std::string_view name) {
  const std::optional<NodeView> view = storage_resolve_node(graph.backend, node);
  if (!view) return Value::null();
  return node_property_value(*view, name, graph);
}

// The rules both forms share; none for the kinds on which they differ.
std::optional<ValueResult> shared_part(const DirGraph& graph, const Value& value,
                                       std::string_view name) {
  // An empty optional means the kind is left to the caller, whereas a held Null is a final answer.
  // A key missing from a map is the latter, so callers return it without trying their own rules.
  switch (value.kind()) {
    case ValueKind::Duration:
      return duration_part(value.as_duration(), name);
    case ValueKind::NodeRef:
      return node_ref_part(graph, value.as_node_ref(), name);
    case ValueKind::Node:
      return node_value_part(graph, value.as_node(), name);
    case ValueKind::Relationship:
      return relationship_part(value.as_relationship(), name);
    case ValueKind::Map: {
      const Value* v = prop_map_lookup(value.as_map(), name);
      return v != nullptr ? *v : Value::null();
    }
    default:
      return std::nullopt;
  }
}

ValueResult projected_value_part(const DirGraph& graph, const Value& value, std::string_view name) {
  if (auto shared = shared_part(graph, value, name)) return std::move(*shared);
  switch (value.kind()) {
    case ValueKind::String:
      // Text starting with a brace, after white space, is read as a map. If that yields no entry
      // for the name, the whole text is returned, unlike the computed form, which gives Null.
      if (trim_white_space(value.as_string()).starts_with('{')) {
        if (auto entry = map_text_get(value.as_string(), name)) return std::move(*entry);
      }
      return value;
    case ValueKind::DateTime:
      return date_part(value.as_date_time(), name, Form::Projected);
    case ValueKind::Point: {
      Value component = point_component(value, name);
      // An unknown component name gives back the point itself; the computed form gives Null.
      return component.is_null() ? value : component;
    }
    default:
      return value;  // Null, and the scalars and lists without properties
  }
}

// The id and title of a disk node come from their dedicated readers, any other name from its
// stored columns; derived names answer only when nothing is stored.
ValueResult disk_node_property(const CypherExecutor& ex, std::uint32_t node,
                               std::string_view property) {
  const DirGraph& graph = executor_graph(ex);
  const std::optional<InternedKey> type_key = backend_node_type(graph.backend, node);
  if (!type_key) return Value::null();
  const auto resolved = graph.interner.resolve(*type_key);
  // A type key the interner cannot resolve does not stop the read; "?" takes the place of the type
  // name.
  const std::string_view type_name = resolved ? *resolved : std::string_view("?");
  const std::string_view name = canonical_property_name(graph, type_name, property);
  // Compared after the name was made canonical, so an alias of the title or id takes the dedicated
  // reader as well.
  if (name == "title") return backend_node_title_value(graph.backend, node).value_or(Value::null());
  if (name == "id") return backend_node_id_value(graph.backend, node).value_or(Value::null());
  // Must stay ahead of the derived names below, so that a stored column called "type" or "name" is
  // returned instead of the node type or title.
  if (auto stored = backend_node_property_value(graph.backend, node, InternedKey::of(name))) {
    return std::move(*stored);
  }
  if (name == "type" || name == "label" || name == "node_type") return Value::string(type_name);
  if (name == "name") return backend_node_title_value(graph.backend, node).value_or(Value::null());
  // Building the full node view is kept for types with a spatial configuration; for other types an
  // unanswered name ends here as Null.
  if (!graph.declarations.spatial_configs.contains(std::string(type_name))) return Value::null();
  const std::optional<NodeView> view = storage_resolve_node(graph.backend, node);
  if (!view) return Value::null();
  return node_property_value(*view, name, graph);
}

ValueResult node_property(const CypherExecutor& ex, std::uint32_t node, std::string_view property) {
  const DirGraph& graph = executor_graph(ex);
  if (backend_disk_graph(graph.backend) != nullptr) return disk_node_property(ex, node, property);
  const std::optional<NodeView> view = storage_resolve_node(graph.backend, node);
  if (!view) return Value::null();
  const InternedKey key = InternedKey::of(property);
  // A name registered as an alias goes to the general reader. Any other name is read directly with
  // the key already computed, and without aliases the lookup is skipped altogether.
  const auto& aliases = executor_alias_keys(ex);
  if (!aliases.empty() && aliases.contains(key)) return node_property_value(*view, property, graph);
  return node_property_value_by_name(*view, property, key, graph);
}

}  // namespace

std::int64_t date_epoch_seconds(Date date) {
  // Widened before multiplying: a 32-bit day count times 86400 always fits 64 bits. Day -1 gives
  // -86400.
  return std::int64_t{date.days} * kSecondsPerDayOfDuration;
}

// Null means that the value is no point or the name is unknown; a known component is always a
// float. Names are matched case-sensitively.
Value point_component(const Value& value, std::string_view name) {
  if (value.kind() != ValueKind::Point) return Value::null();
  const Point& p = value.as_point();
  if (name == "x" || name == "lon" || name == "lng" || name == "long" || name == "longitude") {
    return Value::float64(p.lon);
  }
  if (name == "y" || name == "lat" || name == "latitude") return Value::float64(p.lat);
  return Value::null();
}

// Tells two failures apart: an empty optional when the text is not a date, Null when it is one but
// the name is not year, month or day. The text '2024-05-17' gives 5 for "month" and Null for
// "hour". A timestamp text counts by its date alone.
std::optional<Value> date_component_of_text(std::string_view text, std::string_view name) {
  std::optional<Date> date = parse_date(text, "%Y-%m-%d");
  if (!date) {
    if (auto ts = parse_timestamp(text, "%Y-%m-%dT%H:%M:%S")) date = ts->date;
  }
  if (!date) return std::nullopt;
  if (name != "year" && name != "month" && name != "day") return Value::null();
  return date_part(*date, name, Form::Projected);
}

Result<Value, EngineError> computed_value_property(const CypherExecutor& ex, const Value& value,
                                                   std::string_view name) {
  if (auto shared = shared_part(executor_graph(ex), value, name)) return std::move(*shared);
  switch (value.kind()) {
    case ValueKind::String: {
      const std::string_view text = value.as_string();
      // The date reading comes first and is final: text that parses as a date is not tried as a
      // map, even when the component is Null.
      if (auto component = date_component_of_text(text, name)) return std::move(*component);
      if (trim_white_space(text).starts_with('{')) {
        return map_text_get(text, name).value_or(Value::null());
      }
      return Value::null();
    }
    case ValueKind::DateTime:
      return date_part(value.as_date_time(), name, Form::Computed);
    case ValueKind::Point:
      return point_component(value, name);
    default:
      return Value::null();
  }
}

Result<Value, EngineError> evaluate_property_access(const CypherExecutor& ex,
                                                    std::string_view variable,
                                                    std::string_view property,
                                                    const ResultRow& row) {
  // A bound node ends the search: when it lacks the property, neither a projected value nor a
  // column of the same name is consulted.
  if (const std::uint32_t* node = row.node_binding(variable)) {
    return node_property(ex, *node, property);
  }
  if (const EdgeBinding* edge = row_edge(row, variable)) {
    return edge_property_by_name(executor_graph(ex), edge->edge, property);
  }
  if (const PathBinding* path = row_path(row, variable)) {
    // Both names give the hop count; a path has no other properties here.
    if (property == "hops" || property == "length") {
      return Value::int64(static_cast<std::int64_t>(path->hops));
    }
    return Value::null();
  }
  if (const Value* value = row.projected_value(variable)) {
    return projected_value_part(executor_graph(ex), *value, property);
  }
  // After a projection that dropped the variable, ORDER BY v.p still reads the column v.p that
  // the projection wrote.
  std::string column;
  column.reserve(variable.size() + 1 + property.size());
  column.append(variable).append(".").append(property);
  // For `n` and `age` this looks up the column "n.age", and its value is returned as it stands.
  if (const Value* value = row.projected_value(column)) return *value;
  return Value::null();
}

}  // namespace tarnel::engine::cypher
