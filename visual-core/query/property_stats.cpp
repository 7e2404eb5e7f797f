/*
 * Describes the properties of one node type and derives from them the numeric and categorical
 * candidates and at most one caption candidate. query_property_stats counts the members, chooses
 * between a full and a sampled scan, turns each description into a stat with its role, and sorts
 * the stats. The candidate lists are filled after the sort and so share its order.
 */
#include "visual-core/query/property_stats.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "engine/base/unicode_text.h"
#include "engine/base/utf8_characters.h"
#include "engine/datatypes/value_json.h"
#include "engine/graph/core/dir_graph.h"
#include "visual-core/graph_reads/graph_counts.h"

namespace tarnel::visual {
namespace {

// The first count that is too many: 32 distinct values can still be categorical, 33 cannot.
constexpr std::uint64_t kStatsCategoricalLimit = 33;
constexpr std::size_t kStatsCaptionExampleCharacters = 40;

// Saturates instead of wrapping: 5,000,000,000 becomes 4,294,967,295, where a plain cast would
// give 705,032,704.
std::uint32_t stats_u32(std::uint64_t n) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

bool stats_reserved_name(std::string_view name) {
  return name == "title" || name == "type" || name == "id";
}

// With exact counts, at least half of the non-null values must be distinct: 50 of 100 passes, 49
// does not. With approximate counts a fixed 32 decides, whatever the number of values. The 64-bit
// factor keeps the doubling from overflowing.
bool stats_diverse(const PropertyStat& p) {
  return p.approx ? p.unique >= 32 : std::uint64_t{2} * p.unique >= p.non_null;
}

bool stats_fills_most(const PropertyStat& p, std::uint32_t node_count) {
  return static_cast<double>(p.non_null) >= 0.9 * static_cast<double>(node_count);
}

bool stats_preferred_name(std::string_view name) {
  static constexpr std::array<std::string_view, 6> kWords = {"name",  "navn",   "title",
                                                             "label", "tittel", "caption"};
  // Lowercasing and searching anywhere in the name lets "fileName" match "name" and "Subtitle"
  // match "title".
  const std::string lowered = engine::unicode_lower(name);
  return std::ranges::any_of(
      kWords, [&](std::string_view word) { return lowered.find(word) != std::string::npos; });
}

// Whether the property's example (its sample, else its first listed value) is a text of more than
// 40 characters.
bool stats_long_example(const PropertyStat& p) {
  const engine::json::Value* example =
      p.sample ? &*p.sample : (p.values.empty() ? nullptr : &p.values.front());
  // A missing or non-text example does not rule the property out. The length is in characters, not
  // bytes: 40 pass, 41 do not.
  return example && example->is_string() &&
         engine::character_count(example->as_string()) > kStatsCaptionExampleCharacters;
}

}  // namespace

// The order of the tests matters. A numeric type with two or more distinct values is Numeric even
// if its counts are approximate or far above the categorical limit, because its type is tested
// first. Other types need an exact count from 2 to 32.
PropertyRole property_role(const engine::PropertyDescription& d) {
  if (stats_reserved_name(d.name)) return PropertyRole::Unsuitable;
  if (d.non_null == 0 || d.distinct < 2) return PropertyRole::Unsuitable;
  if (d.value_type == "uniqueid" || d.value_type == "Float64" || d.value_type == "Int64") {
    return PropertyRole::Numeric;
  }
  if (d.approx || d.distinct >= kStatsCategoricalLimit) return PropertyRole::Unsuitable;
  return PropertyRole::Categorical;
}

std::optional<std::string> caption_candidate(const std::vector<PropertyStat>& properties,
                                             std::uint32_t node_count) {
  if (node_count == 0 || properties.empty()) return std::nullopt;
  // A title that is filled on at least 90% of the nodes and diverse enough means no other caption
  // is proposed. This needs its own pass, since the title may stand after properties that would
  // qualify.
  for (const PropertyStat& p : properties) {
    if (p.name == "title" && stats_fills_most(p, node_count) && stats_diverse(p)) {
      return std::nullopt;
    }
  }
  const PropertyStat* best = nullptr;
  bool best_preferred = false;
  for (const PropertyStat& p : properties) {
    const bool qualifies =
        !stats_reserved_name(p.name) &&
        (p.value_type == "Utf8" || p.value_type == "String" || p.value_type == "string") &&
        stats_fills_most(p, node_count) && stats_diverse(p) && !stats_long_example(p);
    if (!qualifies) continue;
    const bool preferred = stats_preferred_name(p.name);
    // A preferred name wins first, then more non-null values, then the smaller name, so the result
    // does not depend on input order. "label" with 95 values beats "code" with 100, and also beats
    // "name" with 95.
    const bool better =
        !best || (preferred && !best_preferred) ||
        (preferred == best_preferred &&
         (p.non_null > best->non_null || (p.non_null == best->non_null && p.name < best->name)));
    if (better) {
      best = &p;
      best_preferred = preferred;
    }
  }
  // Preferred names outrank all others, so an unpreferred winner means that no qualifying property
  // had a preferred name, and none is proposed.
  if (!best || !best_preferred) return std::nullopt;
  return best->name;
}

std::expected<PropertyStatsResponse, CoreError> query_property_stats(const engine::DirGraph& graph,
                                                                     std::string_view node_type) {
  // Only an absent count is an error; a count of zero goes on and ends without a caption
  // candidate.
  const std::optional<std::uint64_t> members = graph_type_member_count(graph, node_type);
  if (!members) {
    return std::unexpected(
        CoreError::request(fmt::format("no node type named '{}' in this graph", node_type)));
  }
  PropertyStatsResponse response;
  response.node_type = std::string(node_type);
  response.node_count = stats_u32(*members);
  // Compares the full 64-bit count, not the clamped node_count; a type exactly at the ceiling is
  // still scanned in full.
  response.sampled = *members > kExactScanCeiling;

  auto described = engine::describe_node_type(graph, node_type, kPropertyStatValues,
                                              response.sampled, kPropertyStatSample);
  if (!described) return std::unexpected(CoreError::query(std::move(described).error()));
  for (const engine::PropertyDescription& d : *described) {
    PropertyStat stat;
    stat.name = d.name;
    stat.value_type = d.value_type;
    stat.non_null = stats_u32(d.non_null);
    stat.unique = stats_u32(d.distinct);
    for (const engine::Value& v : d.values) stat.values.push_back(engine::value_to_json(v));
    if (d.example) stat.sample = engine::value_to_json(*d.example);
    stat.approx = d.approx;
    stat.role = property_role(d);
    response.properties.push_back(std::move(stat));
  }
  // Fullest properties come first, with ties broken by name so that the order is repeatable.
  std::ranges::sort(response.properties, [](const PropertyStat& a, const PropertyStat& b) {
    if (a.non_null != b.non_null) return a.non_null > b.non_null;
    return a.name < b.name;
  });
  for (const PropertyStat& p : response.properties) {
    if (p.role == PropertyRole::Numeric) response.numeric_candidates.push_back(p.name);
    if (p.role == PropertyRole::Categorical) response.categorical_candidates.push_back(p.name);
  }
  response.caption_candidate = caption_candidate(response.properties, response.node_count);
  return response;
}

}  // namespace tarnel::visual
