#pragma once
// The map, set and pair shapes shared by the persisted records, decoded by the JSON layer's
// generic containers.
//
// Text-keyed and integer-keyed maps are hash maps without order: a repeated key keeps its last
// value, and nothing may depend on their iteration order. An integer-keyed map is written in JSON
// with each key as a decimal number in quotes ({"42": 7}). An integer set is a JSON array of
// numbers; repeats collapse. A text pair is a JSON array of exactly two strings.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tarnel::engine::records {

template <class V>
using TextMap = std::unordered_map<std::string, V>;
using StringMap = TextMap<std::string>;
using U64Set = std::unordered_set<std::uint64_t>;
// (first, second); ordered by the first text, then the second, bytewise.
using TextPair = std::pair<std::string, std::string>;
// A node type's key to its node count, as a segment summary holds it.
using NodeTypeCounts = std::unordered_map<std::uint64_t, std::uint32_t>;

}  // namespace tarnel::engine::records
