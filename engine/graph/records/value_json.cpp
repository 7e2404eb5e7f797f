/*
 * Writes engine values and property maps as JSON by working through a stack of small steps instead
 * of recursing. Each public function creates an Encoder with one first step. Performing a step
 * writes text straight away and may push further steps for nested content and for the closing
 * brackets that follow it. The stack is last in, first out, so steps are pushed in the reverse of
 * the order in which they must appear in the output. A writer failure ends the loop and is
 * returned.
 */
#include "engine/graph/records/value_json.h"

#include <string_view>
#include <vector>

#include "engine/datatypes/calendar.h"

namespace tarnel::engine::records {
namespace {

// One pending step of the writing. Steps are kept on an explicit stack so that nesting depth never
// turns into call depth.
struct Step {
  enum class Kind {
    TaggedValue,
    NodePayload,
    RelPayload,
    PropMapObject,
    Key,
    BeginArray,
    EndArray,
    EndObject
  };
  Kind kind;
  // Borrowed pointer whose real type is set by kind: Value, NodeValue, RelValue or PropMap. It is
  // null for the steps that only write a key or a bracket. The value being written must stay alive
  // and unchanged until run returns.
  const void* item = nullptr;
  // Used by Key steps only, and also borrowed, so the characters must outlive the step.
  std::string_view text{};
};

class Encoder {
 public:
  explicit Encoder(json::JsonWriter& writer) : w_(writer) {}

  json::WriteStatus run(Step first) {
    stack_.push_back(first);
    while (!stack_.empty()) {
      // The step is copied out before the pop because perform pushes onto the same vector, which
      // could overwrite or reallocate the slot a reference pointed to.
      Step step = stack_.back();
      stack_.pop_back();
      TARNEL_TRY_VOID(perform(step));
    }
    return {};
  }

 private:
  // The casts are unchecked, so a push that pairs a kind with the wrong item type compiles and
  // then reads the object wrongly.
  json::WriteStatus perform(const Step& step) {
    switch (step.kind) {
      case Step::Kind::TaggedValue:
        return tagged(*static_cast<const Value*>(step.item));
      case Step::Kind::NodePayload:
        return node_payload(*static_cast<const NodeValue*>(step.item));
      case Step::Kind::RelPayload:
        return rel_payload(*static_cast<const RelValue*>(step.item));
      case Step::Kind::PropMapObject:
        return prop_map(*static_cast<const PropMap*>(step.item));
      case Step::Kind::Key:
        return w_.key(step.text);
      case Step::Kind::BeginArray:
        return w_.begin_array();
      case Step::Kind::EndArray:
        return w_.end_array();
      case Step::Kind::EndObject:
        return w_.end_object();
    }
    return {};
  }

  void push(Step::Kind kind, const void* item = nullptr, std::string_view text = {}) {
    stack_.push_back(Step{kind, item, text});
  }

  // Leaves the object open with its key written. The caller must write exactly one value and then
  // close the object, either directly or through a pushed EndObject step.
  json::WriteStatus open_tag(std::string_view name) {
    TARNEL_TRY_VOID(w_.begin_object());
    return w_.key(name);
  }

  // Scalars are written completely here, while variants that can hold other values write their
  // opening and leave the rest to the stack. For Int64 5 the output is {"Int64":5}.
  json::WriteStatus tagged(const Value& v) {
    switch (v.kind()) {
      case ValueKind::Null:
        return w_.string("Null");
      case ValueKind::UniqueId:
        TARNEL_TRY_VOID(open_tag("UniqueId"));
        TARNEL_TRY_VOID(w_.u64(v.as_unique_id()));
        return w_.end_object();
      case ValueKind::Int64:
        TARNEL_TRY_VOID(open_tag("Int64"));
        TARNEL_TRY_VOID(w_.i64(v.as_int64()));
        return w_.end_object();
      case ValueKind::Float64:
        TARNEL_TRY_VOID(open_tag("Float64"));
        TARNEL_TRY_VOID(w_.f64(v.as_float64()));
        return w_.end_object();
      case ValueKind::String:
        TARNEL_TRY_VOID(open_tag("String"));
        TARNEL_TRY_VOID(w_.string(v.as_string()));
        return w_.end_object();
      case ValueKind::Boolean:
        TARNEL_TRY_VOID(open_tag("Boolean"));
        TARNEL_TRY_VOID(w_.boolean(v.as_boolean()));
        return w_.end_object();
      case ValueKind::DateTime:
        TARNEL_TRY_VOID(open_tag("DateTime"));
        TARNEL_TRY_VOID(w_.string(format_date(v.as_date_time(), "%Y-%m-%d")));
        return w_.end_object();
      case ValueKind::Timestamp:
        TARNEL_TRY_VOID(open_tag("Timestamp"));
        TARNEL_TRY_VOID(w_.string(format_timestamp(v.as_timestamp(), "%Y-%m-%dT%H:%M:%S%.f")));
        return w_.end_object();
      case ValueKind::Point:
        TARNEL_TRY_VOID(open_tag("Point"));
        TARNEL_TRY_VOID(w_.begin_object());
        TARNEL_TRY_VOID(w_.field_f64("lat", v.as_point().lat));
        TARNEL_TRY_VOID(w_.field_f64("lon", v.as_point().lon));
        // Two objects are open at this point: this call closes the payload and the next one the
        // tag.
        TARNEL_TRY_VOID(w_.end_object());
        return w_.end_object();
      case ValueKind::NodeRef:
        TARNEL_TRY_VOID(open_tag("NodeRef"));
        TARNEL_TRY_VOID(w_.u64(v.as_node_ref()));
        return w_.end_object();
      case ValueKind::Duration:
        TARNEL_TRY_VOID(open_tag("Duration"));
        TARNEL_TRY_VOID(w_.begin_object());
        TARNEL_TRY_VOID(w_.field_i32("months", v.as_duration().months));
        TARNEL_TRY_VOID(w_.field_i32("days", v.as_duration().days));
        TARNEL_TRY_VOID(w_.field_i64("seconds", v.as_duration().seconds));
        TARNEL_TRY_VOID(w_.end_object());
        return w_.end_object();
      case ValueKind::Node:
        TARNEL_TRY_VOID(open_tag("Node"));
        // Pushed before the payload so that it is popped after it, and after everything the
        // payload itself pushes.
        push(Step::Kind::EndObject);
        push(Step::Kind::NodePayload, &v.as_node());
        return {};
      case ValueKind::Relationship:
        TARNEL_TRY_VOID(open_tag("Relationship"));
        push(Step::Kind::EndObject);
        push(Step::Kind::RelPayload, &v.as_relationship());
        return {};
      case ValueKind::Path: {
        TARNEL_TRY_VOID(open_tag("Path"));
        TARNEL_TRY_VOID(w_.begin_object());
        TARNEL_TRY_VOID(w_.key("nodes"));
        TARNEL_TRY_VOID(w_.begin_array());
        const PathValue& path = v.as_path();
        // The pushes run from the end of the text to its start. For nodes A, B and relationship R
        // the steps pop as A, B, end of nodes, key "rels", begin array, R, end of rels, then the
        // two closing braces for the payload and the tag.
        push(Step::Kind::EndObject);
        push(Step::Kind::EndObject);
        push(Step::Kind::EndArray);
        // Walking backwards puts the first relationship nearest the top, so the stored order
        // survives in the output.
        for (auto it = path.rels.rbegin(); it != path.rels.rend(); ++it) {
          push(Step::Kind::RelPayload, &*it);
        }
        push(Step::Kind::BeginArray);
        push(Step::Kind::Key, nullptr, "rels");
        push(Step::Kind::EndArray);
        for (auto it = path.nodes.rbegin(); it != path.nodes.rend(); ++it) {
          push(Step::Kind::NodePayload, &*it);
        }
        return {};
      }
      case ValueKind::List: {
        TARNEL_TRY_VOID(open_tag("List"));
        TARNEL_TRY_VOID(w_.begin_array());
        push(Step::Kind::EndObject);
        push(Step::Kind::EndArray);
        const auto& items = v.as_list();
        // For the list [1, 2] the stack then holds, from the top, 1, 2, EndArray, EndObject, which
        // gives {"List":[{"Int64":1},{"Int64":2}]}. An empty list leaves just the two closing
        // steps.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
          push(Step::Kind::TaggedValue, &*it);
        }
        return {};
      }
      case ValueKind::Map:
        TARNEL_TRY_VOID(open_tag("Map"));
        push(Step::Kind::EndObject);
        push(Step::Kind::PropMapObject, &v.as_map());
        return {};
    }
    return {};
  }

  // The scalar fields go out at once, but the property map is deferred because its values can nest
  // to any depth. The "properties" key is already written, so the map must be the next step to
  // run.
  json::WriteStatus node_payload(const NodeValue& node) {
    TARNEL_TRY_VOID(w_.begin_object());
    TARNEL_TRY_VOID(w_.field_u32("id", node.id));
    TARNEL_TRY_VOID(w_.field_strings("labels", node.labels));
    TARNEL_TRY_VOID(w_.key("properties"));
    push(Step::Kind::EndObject);
    push(Step::Kind::PropMapObject, &node.properties);
    return {};
  }

  json::WriteStatus rel_payload(const RelValue& rel) {
    TARNEL_TRY_VOID(w_.begin_object());
    TARNEL_TRY_VOID(w_.field_u32("id", rel.id));
    TARNEL_TRY_VOID(w_.field_u32("start_id", rel.start_id));
    TARNEL_TRY_VOID(w_.field_u32("end_id", rel.end_id));
    TARNEL_TRY_VOID(w_.field_string("rel_type", rel.rel_type));
    TARNEL_TRY_VOID(w_.key("properties"));
    push(Step::Kind::EndObject);
    push(Step::Kind::PropMapObject, &rel.properties);
    return {};
  }

  // Each entry takes two steps, and the value is pushed before its key so that the key is popped
  // first. A nested value finishes all its own steps before the next key comes up.
  json::WriteStatus prop_map(const PropMap& map) {
    TARNEL_TRY_VOID(w_.begin_object());
    push(Step::Kind::EndObject);
    // The steps keep pointers into these entries after this function returns, so entries() has to
    // give a view of the map's own storage, not copies.
    const auto entries = map.entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      push(Step::Kind::TaggedValue, &it->value);
      push(Step::Kind::Key, nullptr, it->name);
    }
    return {};
  }

  json::JsonWriter& w_;
  std::vector<Step> stack_;
};

}  // namespace

// A fresh Encoder starts with an empty stack, so nothing is carried over from an earlier write
// that failed.
json::WriteStatus encode_value_json(const Value& value, json::JsonWriter& writer) {
  return Encoder(writer).run(Step{Step::Kind::TaggedValue, &value});
}

json::WriteStatus write_prop_map_json(const PropMap& map, json::JsonWriter& writer) {
  return Encoder(writer).run(Step{Step::Kind::PropMapObject, &map});
}

// If writing the key fails, the map is not started.
json::WriteStatus write_properties_member_json(json::JsonWriter& writer, const PropMap& map) {
  TARNEL_TRY_VOID(writer.key("properties"));
  return write_prop_map_json(map, writer);
}

}  // namespace tarnel::engine::records
