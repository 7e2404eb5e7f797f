#pragma once
// Table cases for the two forms of a wire record: its field-order text (the compact buffer and the
// HTTP body, written by the record's one serialization) and its sorted value tree. A case states
// both texts; the check also parses the field-order text and compares it with the tree, so the two
// forms cannot drift apart in members or values.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"
#include "engine/base/result.h"

namespace tarnel::visual::wire_text_cases {

namespace json = engine::json;

using Serialization = std::function<json::WriteStatus(json::JsonWriter&)>;

struct Case {
  std::string name;
  Serialization field_order;
  json::Value tree;
  std::string field_order_text;
  std::string tree_text;
};

// How the parsed field-order text is compared with the tree.
enum class Compare {
  // Equal values.
  exact,
  // Every number rounded to 32-bit precision on both sides first: the field-order text writes an
  // f32 in its own shortest digits, the tree widens it to the double it is.
  narrowed,
};

inline json::Value narrowed(const json::Value& value) {
  if (value.is_number() && value.as_number().is_f64()) {
    return json::Value(json::Number::from_f64(
        static_cast<double>(static_cast<float>(value.as_number().as_f64()))));
  }
  if (value.is_array()) {
    json::Array items;
    for (const json::Value& item : value.as_array()) items.push_back(narrowed(item));
    return json::Value(std::move(items));
  }
  if (value.is_object()) {
    json::Object object;
    for (const auto& [key, member] : value.as_object()) object.insert(key, narrowed(member));
    return json::Value(std::move(object));
  }
  return value;
}

inline void check_cases(const std::vector<Case>& cases, Compare compare = Compare::exact) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::write_compact(c.field_order), c.field_order_text);
    EXPECT_EQ(json::to_json_text(c.tree), c.tree_text);
    auto parsed = json::parse_value(c.field_order_text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
    if (compare == Compare::narrowed) {
      EXPECT_EQ(narrowed(*parsed), narrowed(c.tree));
    } else {
      EXPECT_EQ(*parsed, c.tree);
    }
  }
}

// Members written into an object the caller opened, after one member of its own, so that a member
// writer's comma handling shows.
inline Serialization in_object(Serialization members) {
  return [members = std::move(members)](json::JsonWriter& w) -> json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(w.field_u32("a", 1));
    TARNEL_TRY_VOID(members(w));
    return w.end_object();
  };
}

// A tree object holding {"a":1} and what `add` adds.
inline json::Value tree_object(const std::function<void(json::Object&)>& add) {
  json::Object object;
  object.insert("a", json::Value(json::Number::from_u64(1)));
  add(object);
  return json::Value(std::move(object));
}

}  // namespace tarnel::visual::wire_text_cases
