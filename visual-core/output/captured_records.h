#pragma once
// Records for a graph being built from copies of another graph's nodes and relations: each name
// (node type, relation type, property names) is interned into the target graph's interner, so the
// record's keys resolve there whatever graph the values came from.
//
//   auto node = node_record_new(Value::int64(7), Value::string("ann"), "Person",
//                               {{"age", Value::int64(41)}}, target.interner);
//   auto edge = edge_record_new("KNOWS", {{"since", Value::int64(2020)}}, target.interner);
//
// Fails only with the interner's collision error (two names with one key). Node properties are
// the record's own map; relation properties keep the order given.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/storage/node_record.h"

namespace tarnel::visual {

using NamedValues = std::vector<std::pair<std::string, engine::Value>>;

[[nodiscard]] std::expected<engine::NodeRecord, engine::EngineError> node_record_new(
    engine::Value id, engine::Value title, std::string_view node_type, NamedValues properties,
    engine::StringInterner& interner);

[[nodiscard]] std::expected<engine::EdgeRecord, engine::EngineError> edge_record_new(
    std::string_view relation_type, NamedValues properties, engine::StringInterner& interner);

}  // namespace tarnel::visual
