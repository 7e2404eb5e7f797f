/*
 * Decodes values, property maps, nodes and relationships from a compact byte stream by recursive
 * descent. `value_at` reads a kind number and then that kind's payload; the helpers for maps,
 * nodes, relationships and lists call back into it for the values they contain. One reader is
 * shared by all of them and moves forward as it is read, so the order of the read statements is
 * the wire format. The nesting depth is handed down as an argument and checked in `value_at`,
 * while the exported functions enter at depth 0.
 */
#include "engine/datatypes/value_compact.h"

#include <string>
#include <string_view>
#include <utility>

#include "engine/base/result.h"
#include "engine/datatypes/calendar.h"

namespace tarnel::engine {

using codec::compact_error;
using codec::CompactDecodeErrorKind;
using codec::CompactReader;
using codec::CompactResult;

namespace {

// Fraction digits past the ninth carry nothing a timestamp can hold: drop them before parsing.
std::string_view trim_fraction(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  // Only a dot after the T starts a fraction. If there is no T, `find` gives npos, which is
  // greater than any position, and the text goes to the parser unchanged.
  if (dot == std::string_view::npos || text.find('T') > dot) return text;
  const std::string_view digits = text.substr(dot + 1);
  if (digits.size() <= 9) return text;
  for (char c : digits) {
    // Anything but digits after the dot leaves the text whole, so the parser judges all of it and
    // the cut hides nothing.
    if (c < '0' || c > '9') return text;
  }
  // Digits are cut, not rounded: a time ending in 05.1234567899 becomes 05.123456789.
  return text.substr(0, dot + 1 + 9);
}

CompactResult<Date> read_date(CompactReader& reader) {
  TARNEL_TRY(const std::string_view text, reader.read_str());
  // Dates travel as text, and one that does not parse fails the decode instead of becoming a
  // default date.
  auto date = parse_date(text, "%Y-%m-%d");
  if (!date) return compact_error(CompactDecodeErrorKind::Custom);
  return *date;
}

CompactResult<Timestamp> read_timestamp(CompactReader& reader) {
  TARNEL_TRY(const std::string_view text, reader.read_str());
  auto ts = parse_timestamp(trim_fraction(text), "%Y-%m-%dT%H:%M:%S%.f");
  if (!ts) return compact_error(CompactDecodeErrorKind::Custom);
  return *ts;
}

// The decoders below take the nesting depth of the item they read: 0 for a top-level item, one
// more for every compound value around it.
CompactResult<Value> value_at(CompactReader& reader, int depth);

CompactResult<PropMap> prop_map_at(CompactReader& reader, std::uint64_t count, int depth) {
  std::vector<PropEntry> pairs;
  // The count comes from the input, so it is not reserved as it stands. The reservation is no
  // limit either: `push_back` grows the vector when more pairs arrive.
  pairs.reserve(codec::map_reservation(count, codec::kReservePropertyPairs));
  for (std::uint64_t i = 0; i < count; ++i) {
    TARNEL_TRY(std::string name, reader.read_string());
    // `depth` is already that of the values: callers add the level for the compound around them
    // before the call.
    TARNEL_TRY(Value value, value_at(reader, depth));
    pairs.push_back(PropEntry{std::move(name), std::move(value)});
  }
  // Pairs may arrive in any order and with repeated names; the last of equal names wins, so the
  // map can end up with fewer entries than `count`.
  return prop_map_from_pairs(std::move(pairs));
}

CompactResult<NodeValue> node_at(CompactReader& reader, int depth) {
  NodeValue node;
  TARNEL_TRY(node.id, reader.read_u32());
  TARNEL_TRY(const std::uint64_t label_count, reader.read_count());
  node.labels.reserve(
      codec::sequence_reservation(label_count, reader.remaining(), codec::kReserveStrings));
  for (std::uint64_t i = 0; i < label_count; ++i) {
    TARNEL_TRY(std::string label, reader.read_string());
    node.labels.push_back(std::move(label));
  }
  TARNEL_TRY(const std::uint64_t property_count, reader.read_count());
  // The properties lie inside the node, so a node at depth 2 reads its property values at depth 3.
  TARNEL_TRY(node.properties, prop_map_at(reader, property_count, depth + 1));
  return node;
}

CompactResult<RelValue> rel_at(CompactReader& reader, int depth) {
  RelValue rel;
  TARNEL_TRY(rel.id, reader.read_u32());
  TARNEL_TRY(rel.start_id, reader.read_u32());
  TARNEL_TRY(rel.end_id, reader.read_u32());
  TARNEL_TRY(rel.rel_type, reader.read_string());
  TARNEL_TRY(const std::uint64_t property_count, reader.read_count());
  TARNEL_TRY(rel.properties, prop_map_at(reader, property_count, depth + 1));
  return rel;
}

CompactResult<std::vector<NodeValue>> node_list_at(CompactReader& reader, std::uint64_t count,
                                                   int depth) {
  std::vector<NodeValue> nodes;
  nodes.reserve(codec::sequence_reservation(count, reader.remaining(), codec::kReserveNodes));
  for (std::uint64_t i = 0; i < count; ++i) {
    // The depth is passed on unchanged: it is the nodes' own depth, and `node_at` adds the level
    // for their properties.
    TARNEL_TRY(NodeValue node, node_at(reader, depth));
    nodes.push_back(std::move(node));
  }
  return nodes;
}

CompactResult<std::vector<RelValue>> rel_list_at(CompactReader& reader, std::uint64_t count,
                                                 int depth) {
  std::vector<RelValue> rels;
  rels.reserve(
      codec::sequence_reservation(count, reader.remaining(), codec::kReserveRelationships));
  for (std::uint64_t i = 0; i < count; ++i) {
    TARNEL_TRY(RelValue rel, rel_at(reader, depth));
    rels.push_back(std::move(rel));
  }
  return rels;
}

CompactResult<std::vector<Value>> list_at(CompactReader& reader, int depth) {
  // Reads its own count, unlike the node and relationship lists, whose callers read it. `depth` is
  // that of the items, not of the list.
  TARNEL_TRY(const std::uint64_t count, reader.read_count());
  std::vector<Value> items;
  items.reserve(codec::sequence_reservation(count, reader.remaining(), codec::kReserveValues));
  for (std::uint64_t i = 0; i < count; ++i) {
    TARNEL_TRY(Value item, value_at(reader, depth));
    items.push_back(std::move(item));
  }
  return items;
}

CompactResult<Value> value_at(CompactReader& reader, int depth) {
  TARNEL_TRY(const std::uint32_t index, reader.read_u32());
  // Checked before the cast, so the switches below see only the kinds 0 to 15; 16 is already an
  // error.
  if (index >= static_cast<std::uint32_t>(kValueKindCount)) {
    return compact_error(CompactDecodeErrorKind::Custom);
  }
  const auto kind = static_cast<ValueKind>(index);
  switch (kind) {
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
    case ValueKind::List:
    case ValueKind::Map:
      // Every cycle of the recursion passes through `value_at`, so this one check bounds the stack
      // whatever the input nests. Compounds are accepted up to one level below the limit, and a
      // scalar is still accepted at the limit itself. Checking before the payload is read also
      // avoids decoding a compound that will be refused.
      if (depth >= kMaxCompactNesting) return compact_error(CompactDecodeErrorKind::Custom);
      break;
    default:
      break;
  }
  switch (kind) {
    case ValueKind::UniqueId: {
      TARNEL_TRY(const std::uint32_t v, reader.read_u32());
      return Value::unique_id(v);
    }
    case ValueKind::Int64: {
      TARNEL_TRY(const std::int64_t v, reader.read_i64());
      return Value::int64(v);
    }
    case ValueKind::Float64: {
      TARNEL_TRY(const double v, reader.read_f64());
      return Value::float64(v);
    }
    case ValueKind::String: {
      TARNEL_TRY(const std::string_view text, reader.read_str());
      // `Value::string` copies the bytes, so the value does not depend on the view obtained from
      // the reader.
      return Value::string(text);
    }
    case ValueKind::Boolean: {
      TARNEL_TRY(const bool v, reader.read_bool());
      return Value::boolean(v);
    }
    case ValueKind::DateTime: {
      TARNEL_TRY(const Date date, read_date(reader));
      return Value::date_time(date);
    }
    case ValueKind::Point: {
      // Two statements fix the order, latitude first; reads written as arguments of one call could
      // run in either order.
      TARNEL_TRY(const double lat, reader.read_f64());
      TARNEL_TRY(const double lon, reader.read_f64());
      return Value::point(lat, lon);
    }
    case ValueKind::Null:
      return Value::null();
    case ValueKind::NodeRef: {
      TARNEL_TRY(const std::uint32_t v, reader.read_u32());
      return Value::node_ref(v);
    }
    case ValueKind::Duration: {
      Duration d;
      TARNEL_TRY(d.months, reader.read_i32());
      TARNEL_TRY(d.days, reader.read_i32());
      TARNEL_TRY(d.seconds, reader.read_i64());
      return Value::duration(d);
    }
    case ValueKind::Node: {
      // The depth stays the same because `node_at` adds a level itself, whereas the list and map
      // cases below add it at the call.
      TARNEL_TRY(NodeValue node, node_at(reader, depth));
      return Value::node(std::move(node));
    }
    case ValueKind::Relationship: {
      TARNEL_TRY(RelValue rel, rel_at(reader, depth));
      return Value::relationship(std::move(rel));
    }
    case ValueKind::Path: {
      PathValue path;
      TARNEL_TRY(const std::uint64_t node_count, reader.read_count());
      // Nodes in a path count as one level below it although they carry no kind number of their
      // own: for a path at depth 3 they are at 4 and their property values at 5. They skip the
      // check above, but any compound in their properties meets it.
      TARNEL_TRY(path.nodes, node_list_at(reader, node_count, depth + 1));
      // The relationship count follows the last node on the wire, so it cannot be read together
      // with the node count.
      TARNEL_TRY(const std::uint64_t rel_count, reader.read_count());
      TARNEL_TRY(path.rels, rel_list_at(reader, rel_count, depth + 1));
      return Value::path(std::move(path));
    }
    case ValueKind::List: {
      TARNEL_TRY(std::vector<Value> items, list_at(reader, depth + 1));
      return Value::list(std::move(items));
    }
    case ValueKind::Map: {
      TARNEL_TRY(const std::uint64_t count, reader.read_count());
      TARNEL_TRY(PropMap map, prop_map_at(reader, count, depth + 1));
      return Value::map(std::move(map));
    }
    case ValueKind::Timestamp: {
      TARNEL_TRY(const Timestamp ts, read_timestamp(reader));
      return Value::timestamp(ts);
    }
  }
  // Each of the 16 kinds returns from its case and other numbers were refused above; this gives
  // the function a result on every path.
  return compact_error(CompactDecodeErrorKind::Custom);
}

}  // namespace

CompactResult<Value> decode_value_compact(CompactReader& reader) { return value_at(reader, 0); }

CompactResult<std::vector<Value>> decode_value_list_compact(CompactReader& reader) {
  // The items are top-level here, at depth 0, because no kind number came before the list. The
  // same items inside a List value would start at depth 1.
  return list_at(reader, 0);
}

CompactResult<PropMap> decode_prop_map_compact(CompactReader& reader, std::uint64_t count) {
  // The caller has already read the count, so the reader must stand at the first name.
  return prop_map_at(reader, count, 0);
}

CompactResult<NodeValue> decode_node_payload_compact(CompactReader& reader) {
  // Expects the bare payload: a kind number in front would be taken for the node's id.
  return node_at(reader, 0);
}

CompactResult<RelValue> decode_relationship_payload_compact(CompactReader& reader) {
  return rel_at(reader, 0);
}

CompactResult<std::vector<NodeValue>> decode_node_list_compact(CompactReader& reader,
                                                               std::uint64_t count) {
  // These nodes start at depth 0 and their property values at 1, one level less than in a
  // top-level path, so compounds in them may nest one level deeper.
  return node_list_at(reader, count, 0);
}

CompactResult<std::vector<RelValue>> decode_relationship_list_compact(CompactReader& reader,
                                                                      std::uint64_t count) {
  return rel_list_at(reader, count, 0);
}

}  // namespace tarnel::engine
