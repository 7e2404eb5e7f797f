/*
 * Converts engine values to JSON trees and JSON trees back to engine values. On the way out, the
 * steps of a `ValueWalker` drive a `JsonBuilder`, whose stack holds the containers still open; a
 * finished value moves into the container on top, or becomes the result when none is open. On the
 * way back, `json_to_value` keeps a stack of its own, with one frame per JSON array or object
 * still being read. In both directions a parent waits below its child and takes it once complete.
 */
#include "engine/datatypes/value_json.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/json/value_tree.h"
#include "engine/datatypes/calendar.h"
#include "engine/datatypes/value_text.h"
#include "engine/datatypes/value_walker.h"

namespace tarnel::engine {

namespace {

json::Value float_json(double x) { return json::Value::f64(x); }  // null when not finite

// Builds the node's JSON without its properties. They are added later under "properties": by
// `JsonBuilder::close` during a walk, or by `node_value_to_json` for a node on its own.
json::Object node_head(const NodeValue& node) {
  json::Object o;
  o.insert("id", json::Value::u64(node.id));
  json::Array labels;
  labels.reserve(node.labels.size());
  for (const std::string& label : node.labels) labels.emplace_back(label);
  o.insert("labels", json::Value(std::move(labels)));
  return o;
}

json::Object rel_head(const RelValue& rel) {
  json::Object o;
  o.insert("id", json::Value::u64(rel.id));
  o.insert("start", json::Value::u64(rel.start_id));
  o.insert("end", json::Value::u64(rel.end_id));
  o.insert("type", json::Value(rel.rel_type));
  return o;
}

// The JSON of a value that holds no nested values.
json::Value scalar_json(const Value& v) {
  switch (v.kind()) {
    case ValueKind::UniqueId:
      return json::Value::u64(v.as_unique_id());
    case ValueKind::NodeRef:
      return json::Value::u64(v.as_node_ref());
    case ValueKind::Int64:
      return json::Value::i64(v.as_int64());
    case ValueKind::Float64:
      return float_json(v.as_float64());
    case ValueKind::String:
      return json::Value(v.as_string());
    case ValueKind::Boolean:
      return json::Value(v.as_boolean());
    case ValueKind::DateTime:
      return json::Value(format_date(v.as_date_time(), "%Y-%m-%d"));
    case ValueKind::Point: {
      json::Object o;
      o.insert("latitude", float_json(v.as_point().lat));
      o.insert("longitude", float_json(v.as_point().lon));
      return json::Value(std::move(o));
    }
    case ValueKind::Duration: {
      json::Object o;
      o.insert("months", json::Value::i64(v.as_duration().months));
      o.insert("days", json::Value::i64(v.as_duration().days));
      o.insert("seconds", json::Value::i64(v.as_duration().seconds));
      return json::Value(std::move(o));
    }
    case ValueKind::Timestamp:
      return json::Value(format_timestamp(v.as_timestamp(), kTimestampFormatWithFraction));
    // Null ends here. Container kinds would too, but `value_to_json` opens those itself and sends
    // only the rest to this function.
    default:
      return json::Value();
  }
}

// A JSON container under construction while its nested values are converted.
struct Building {
  // `Record` differs from `Object` in what `close` makes of it: the entries go under "properties"
  // inside the head, not directly into the result.
  enum class Kind : std::uint8_t { Array, Object, Record, Path };
  Kind kind;
  json::Array items;        // Array; Path: its nodes, then its relationships
  json::Object entries;     // Object; Record: the properties
  json::Object record;      // Record: the node or relationship head
  json::Array rels;         // Path: its relationships
  std::string pending_key;  // Object, Record: the key of the value being converted
  bool in_rels = false;     // Path: past the nodes
};

// Expects calls in walk order: `key` before the `add` or `open` that supplies its value,
// `path_nodes_done` between a path's nodes and its relationships, one `close` for each `open`, and
// `take` last.
class JsonBuilder {
 public:
  // Places a finished value into the container being built, or makes it the result.
  void add(json::Value v) {
    if (open_.empty()) {
      result_ = std::move(v);
      return;
    }
    Building& top = open_.back();
    switch (top.kind) {
      case Building::Kind::Array:
        top.items.push_back(std::move(v));
        break;
      case Building::Kind::Object:
      case Building::Kind::Record:
        top.entries.insert(std::move(top.pending_key), std::move(v));
        top.pending_key.clear();
        break;
      case Building::Kind::Path:
        (top.in_rels ? top.rels : top.items).push_back(std::move(v));
        break;
    }
  }

  void open(Building::Kind kind, json::Object record = {}) {
    // The parent is not told yet: its `pending_key` stays set while the child is built. For {a:
    // {b: 1}} the outer container holds "a" and the inner one "b", so closing the inner one files
    // it under "a".
    open_.emplace_back();
    open_.back().kind = kind;
    open_.back().record = std::move(record);
  }

  void key(std::string_view k) { open_.back().pending_key = std::string(k); }
  void path_nodes_done() { open_.back().in_rels = true; }

  // Closes the innermost container and adds it to its parent.
  void close() {
    // Taken off the stack before `add` runs, because `add` writes to the top container, which must
    // by then be the parent.
    Building b = std::move(open_.back());
    open_.pop_back();
    switch (b.kind) {
      case Building::Kind::Array:
        add(json::Value(std::move(b.items)));
        break;
      case Building::Kind::Object:
        add(json::Value(std::move(b.entries)));
        break;
      case Building::Kind::Record:
        // A node or relationship without properties still gets the member, as an empty object.
        b.record.insert("properties", json::Value(std::move(b.entries)));
        add(json::Value(std::move(b.record)));
        break;
      case Building::Kind::Path: {
        json::Object o;
        o.insert("nodes", json::Value(std::move(b.items)));
        o.insert("relationships", json::Value(std::move(b.rels)));
        add(json::Value(std::move(o)));
        break;
      }
    }
  }

  json::Value take() { return std::move(result_); }

 private:
  std::vector<Building> open_;
  json::Value result_;
};

}  // namespace

// For [1, {a: 2}] the steps are: list (open), 1 (add), map (open), key a, 2 (add), map end
// (close), list end (close). The last close finds no open container and sets the result.
json::Value value_to_json(const Value& value) {
  JsonBuilder b;
  ValueWalker walk(value);
  while (!walk.done()) {
    WalkEvent e = walk.next();
    switch (e.step) {
      case WalkStep::Value: {
        const Value& v = *e.value;
        switch (v.kind()) {
          case ValueKind::List:
            b.open(Building::Kind::Array);
            break;
          case ValueKind::Map:
            b.open(Building::Kind::Object);
            break;
          case ValueKind::Node:
            // The walker goes on with the node's property map, so its keys and values fill this
            // record and the `MapEnd` of that map closes it.
            b.open(Building::Kind::Record, node_head(v.as_node()));
            break;
          case ValueKind::Relationship:
            b.open(Building::Kind::Record, rel_head(v.as_relationship()));
            break;
          case ValueKind::Path:
            b.open(Building::Kind::Path);
            break;
          default:
            b.add(scalar_json(v));
            break;
        }
        break;
      }
      case WalkStep::Key:
        b.key(e.key);
        break;
      case WalkStep::PathNode:
        b.open(Building::Kind::Record, node_head(*e.node));
        break;
      case WalkStep::PathRel:
        b.open(Building::Kind::Record, rel_head(*e.rel));
        break;
      case WalkStep::PathNodesEnd:
        b.path_nodes_done();
        break;
      case WalkStep::ListEnd:
      case WalkStep::MapEnd:
      case WalkStep::PathEnd:
        b.close();
        break;
    }
  }
  return b.take();
}

json::Object node_value_to_json(const NodeValue& node) {
  json::Object o = node_head(node);
  o.insert("properties", value_to_json(Value::map(node.properties)));
  return o;
}

json::Object rel_value_to_json(const RelValue& rel) {
  json::Object o = rel_head(rel);
  o.insert("properties", value_to_json(Value::map(rel.properties)));
  return o;
}

namespace {

Value number_value(const json::Number& n) {
  switch (n.kind()) {
    case json::NumberKind::U64:
      // Compared as unsigned, before the cast: 9223372036854775807 stays an integer, while
      // 9223372036854775808 would turn negative as Int64 and so becomes a float.
      if (n.u64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return Value::int64(static_cast<std::int64_t>(n.u64()));
      }
      return Value::float64(static_cast<double>(n.u64()));
    case json::NumberKind::I64:
      return Value::int64(n.i64());
    case json::NumberKind::F64:
      return Value::float64(n.f64());
  }
  return Value();
}

}  // namespace

Value json_to_value(const json::Value& json) {
  // Containers are converted after their children: each frame collects the converted children of
  // one array or object, in order, and becomes a value when its last child is done.
  struct Frame {
    const json::Value* source;
    json::Object::const_iterator next_entry;  // objects
    std::size_t next_item = 0;                // arrays
    std::vector<Value> items;
    std::vector<PropEntry> entries;
  };
  auto is_container = [](const json::Value& v) { return v.is_array() || v.is_object(); };
  auto leaf = [](const json::Value& v) -> Value {
    switch (v.kind()) {
      case json::ValueKind::Bool:
        return Value::boolean(v.as_bool());
      case json::ValueKind::Number:
        return number_value(v.as_number());
      case json::ValueKind::String:
        return Value::string(v.as_string());
      default:
        return Value();
    }
  };
  // A lone scalar needs no frame; past this point the stack holds only containers.
  if (!is_container(json)) return leaf(json);

  std::vector<Frame> stack;
  auto open = [&](const json::Value& v) {
    Frame f{&v, {}, 0, {}, {}};
    if (v.is_object()) {
      f.next_entry = v.as_object().begin();
      f.entries.reserve(v.as_object().size());
    } else {
      f.items.reserve(v.as_array().size());
    }
    stack.push_back(std::move(f));
  };
  open(json);
  Value result;
  while (!stack.empty()) {
    Frame& f = stack.back();
    const json::Value* child = nullptr;
    if (f.source->is_array()) {
      const json::Array& arr = f.source->as_array();
      // The index moves on before the child is converted, so that after a nested container
      // finishes, this frame resumes at the next item.
      if (f.next_item < arr.size()) child = &arr[f.next_item++];
    } else {
      const json::Object& obj = f.source->as_object();
      if (f.next_entry != obj.end()) {
        // The entry goes in with a placeholder value, and the child's result later overwrites
        // `entries.back()`. That is the right entry because no sibling is read until the child is
        // done: for {"a": [1, 2]}, "a" waits while the array's frame collects 1 and 2.
        f.entries.push_back(PropEntry{f.next_entry->first, Value()});
        child = &f.next_entry->second;
        ++f.next_entry;
      }
    }
    if (child != nullptr) {
      // An empty container gets a frame as well and is finished on the next pass, when it has no
      // child to offer.
      if (is_container(*child)) {
        open(*child);  // `f` may dangle from here on
      } else if (f.source->is_array()) {
        f.items.push_back(leaf(*child));
      } else {
        f.entries.back().value = leaf(*child);
      }
      continue;
    }
    // Every child is converted: finish this container and hand it to its parent.
    Value done = f.source->is_array() ? Value::list(std::move(f.items))
                                      : Value::map(prop_map_from_pairs(std::move(f.entries)));
    // The contents have moved into `done`, so the frame can go; the new top, if there is one, is
    // the parent.
    stack.pop_back();
    if (stack.empty()) {
      result = std::move(done);
    } else if (stack.back().source->is_array()) {
      stack.back().items.push_back(std::move(done));
    } else {
      stack.back().entries.back().value = std::move(done);
    }
  }
  return result;
}

}  // namespace tarnel::engine
