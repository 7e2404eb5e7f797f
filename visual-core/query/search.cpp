/*
 * Turns a search request into one Cypher statement, runs it and converts the rows to hits. The
 * checks on the text's size, the property and the node type come before the statement is built,
 * because both names are pasted into it while the text travels only as a parameter. Each row
 * carries a node and its matched value, and that value becomes the hit's label under the limits of
 * bounded cells. A row beyond the hit limit is counted in the total but never becomes a hit.
 */
#include "visual-core/query/search.h"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>
#include <utility>

#include "engine/base/unicode_text.h"
#include "engine/base/utf8_characters.h"
#include "engine/graph/core/dir_graph.h"
#include "visual-core/graph_reads/graph_counts.h"
#include "visual-core/query/query_engine_run.h"
#include "visual-core/query_cells/bounded_cell.h"
#include "visual-core/query_cells/value_display_text.h"

namespace tarnel::visual {
namespace {

bool search_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first 256 characters of `text`, and whether that cut anything.
std::pair<std::string, bool> search_label_prefix(std::string_view text) {
  // The result is a byte offset, so comparing it with the size tells whether anything was cut: 300
  // ASCII letters give 256 and true, exactly 256 give the whole text and false.
  const std::size_t end = engine::prefix_bytes(text, kSearchLabelCharacters);
  return {std::string(text.substr(0, end)), end < text.size()};
}

// Strings skip the cell conversion, so a string too long for a value cell still shows its own
// beginning. Other kinds are converted first: a list of 100 numbers exceeds the entry limit and is
// labelled "100 items", marked as truncated. A null gives an empty label that is not marked.
std::pair<std::string, bool> search_label(const engine::Value& matched) {
  if (matched.kind() == engine::ValueKind::String) return search_label_prefix(matched.as_string());
  const RecordCell cell = cell_from_value(matched);
  if (cell.as<RecordCell::Value>()) return search_label_prefix(value_display_text(matched));
  if (cell.as<RecordCell::Null>()) return {std::string(), false};
  if (const auto* truncated = cell.as<RecordCell::Truncated>()) {
    return {truncated->preview, true};
  }
  return {std::string(kSearchValueUnavailable), true};
}

}  // namespace

std::optional<std::string> plain_identifier_check(std::string_view kind, std::string_view name) {
  // The empty test has to stay first, since front() of an empty view is undefined.
  const bool plain = !name.empty() && name.size() <= kPlainIdentifierBytes &&
                     (search_ascii_letter(name.front()) || name.front() == '_') &&
                     std::ranges::all_of(name, [](char c) {
                       // Bytes outside ASCII match none of these ranges, so a name with an
                       // accented letter is refused.
                       return search_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_';
                     });
  if (plain) return std::nullopt;
  return fmt::format("{} '{}' is not a plain identifier (letters, digits and underscore only)",
                     kind, name);
}

std::expected<SearchResponse, CoreError> query_search(const engine::DirGraph& graph,
                                                      const SearchRequest& request,
                                                      QueryTimeout timeout) {
  if (request.query.size() > kSearchTextBytes) {
    return std::unexpected(CoreError::request(std::string(kSearchTextReason)));
  }
  const std::string property = request.property.value_or("title");
  if (auto refusal = plain_identifier_check("property", property)) {
    return std::unexpected(CoreError::request(std::move(*refusal)));
  }
  if (request.node_type) {
    if (auto refusal = plain_identifier_check("node type", *request.node_type)) {
      return std::unexpected(CoreError::request(std::move(*refusal)));
    }
    // A well-formed name may still be unknown to the graph; that is refused here rather than
    // answered with an empty result.
    if (!graph_type_listed(graph, *request.node_type)) {
      return std::unexpected(CoreError::request(
          fmt::format("no node type named '{}' in this graph", *request.node_type)));
    }
  }
  // A limit of 500 becomes 200. A limit of 0 stays 0: the statement then ends in LIMIT 1, and the
  // response has no hits but a total of 0 or 1.
  const std::uint32_t hit_limit =
      request.limit ? std::min(*request.limit, kSearchHitLimit) : kSearchHitLimit;
  // With node type Person, property title, mode CONTAINS and limit 10 the text reads: MATCH
  // (n:Person) WHERE toLower(toString(n.title)) CONTAINS $needle RETURN n AS node, n.title AS
  // matched LIMIT 11. Because of toString, numbers can be searched by their digits.
  const std::string text = fmt::format(
      "MATCH (n{}) WHERE toLower(toString(n.{})) {} $needle RETURN n AS node, n.{} AS matched "
      "LIMIT {}",
      request.node_type ? ":" + *request.node_type : std::string(), property,
      request.mode == SearchMode::StartsWith ? "STARTS WITH" : "CONTAINS", property,
      std::uint64_t{hit_limit} + 1);
  engine::cypher::QueryParams parameters;
  parameters.emplace("needle", engine::Value::string(engine::unicode_lower(request.query)));

  const auto started = engine::Deadline::Clock::now();
  auto result = query_engine_run(graph, text, parameters, timeout, std::nullopt);
  const auto finished = engine::Deadline::Clock::now();
  if (!result) return std::unexpected(std::move(result).error());

  SearchResponse response;
  response.query = request.query;
  response.property = property;
  response.node_type = request.node_type;
  response.mode = request.mode;
  response.elapsed_ms = query_elapsed_ms(started, finished);
  const auto total = static_cast<std::uint32_t>(result->rows.size());
  const std::size_t walked = std::min<std::size_t>(hit_limit, result->rows.size());
  for (std::size_t r = 0; r < walked; ++r) {
    const std::vector<engine::Value>& row = result->rows[r];
    // A skipped row still counts in the total, so the response then reports fewer hits than
    // matches.
    if (row.empty() || row[0].kind() != engine::ValueKind::Node) continue;
    const engine::NodeValue& node = row[0].as_node();
    SearchHit hit;
    if (!node.labels.empty()) {
      // An overlong type name fails the whole search instead of being shortened, as a cut name
      // would be a different type.
      if (node.labels.front().size() > kSearchHitTypeBytes) {
        return std::unexpected(CoreError::request(std::string(kSearchHitTypeReason)));
      }
      hit.node_type = node.labels.front();
    }
    hit.node_id = node.id;
    static const engine::Value kNoMatchedValue;
    std::tie(hit.label, hit.label_truncated) =
        search_label(row.size() > 1 ? row[1] : kNoMatchedValue);
    response.hits.push_back(std::move(hit));
  }
  const auto returned = static_cast<std::uint32_t>(response.hits.size());
  // With a limit of 10 and 11 rows that are all nodes this holds 10, 11 and true.
  response.bound = BoundInfo{returned, total, returned < total};
  return response;
}

}  // namespace tarnel::visual
