// rev_diff: what changed between two revisions of a multi-revision code graph. Every entity lists
// the revisions it exists in (`revs`) and, position by position, a fingerprint of its content in
// each (`rev_fp`); an entity is added, removed or changed between `from` and `to` by those lists.

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/debug_text.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/procedure_catalog.h"
#include "engine/graph/cypher/procedures/analysis_procedures.h"
#include "engine/graph/cypher/procedures/rule_params.h"
#include "engine/graph/cypher/values/value_coercions.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::string_view kRevDiffName = "rev_diff";

// Serves two exits of rev_diff: an empty candidate list, and candidates of which none holds a List
// under `revs`.
std::string no_revisions_message() {
  return fmt::format(
      "CALL {}: this graph has no `revs` property \u2014 it is not a multi-rev graph. Build one "
      "with a multi-rev code-graph builder ({}: build --revs v1,v2).",
      kRevDiffName, kCodeGraphBuilderProgram);
}

// The node types of `node_type`: one text, or a List's String items; none means every node.
std::vector<std::string> scope_types(const PropMap& params) {
  // A parameter of another kind, an empty List or a List without String items also leaves `types`
  // empty, which candidates() reads as the whole graph. Non-String items beside String ones are
  // dropped without an error.
  std::vector<std::string> types;
  const Value* value = prop_map_lookup(params, "node_type");
  if (value == nullptr) return types;
  if (value->kind() == ValueKind::String) {
    types.emplace_back(value->as_string());
  } else if (value->kind() == ValueKind::List) {
    for (const Value& item : value->as_list()) {
      if (item.kind() == ValueKind::String) types.emplace_back(item.as_string());
    }
  }
  return types;
}

// Indices come in the order of `types`, then of each type's own list; the stable sort in rev_diff
// keeps that order between rows that compare equal.
std::vector<std::uint32_t> candidates(const DirGraph& graph,
                                      const std::vector<std::string>& types) {
  if (types.empty()) return collect_node_indices(backend_node_iter(graph.backend));
  std::vector<std::uint32_t> nodes;
  for (const std::string& type : types) {
    const std::optional<TypeNodeList> list = type_index_lookup(graph.type_index, type);
    // A type name the index lacks adds nothing and is no error, so the remaining types are still
    // compared. If no name matches, the empty result makes rev_diff fail with the no-revisions
    // text.
    if (!list) continue;
    for (const std::uint32_t node : *list) nodes.push_back(node);
  }
  return nodes;
}

// A property of another kind counts as absent, so callers can use as_list() on the result without
// testing its kind again.
std::optional<Value> list_property(const NodeView& view, InternedKey key) {
  std::optional<Value> value = node_column_property_value(view, key);
  if (!value || value->kind() != ValueKind::List) return std::nullopt;
  return value;
}

// A missing value becomes empty text, so the sort key taken from the id needs no separate case; an
// entity without an id sorts first within its bucket.
std::string text_of(const ValueLookup& lookup) {
  const Value* value = lookup.get();
  if (value == nullptr) return {};
  if (value->kind() == ValueKind::String) return std::string(value->as_string());
  return format_value(*value, kTimestampFormatSeconds);
}

// The set keeps the listed names unique and in text order, which puts v10 before v2.
std::string missing_revision_message(std::string_view revision,
                                     const std::set<std::string, std::less<>>& known) {
  std::string quoted;
  append_quoted_text(quoted, revision);
  std::string listed;
  for (const std::string& name : known) {
    if (!listed.empty()) listed += ", ";
    listed += name;
  }
  return fmt::format("CALL {}: revision {} is not present in this graph. Available revs: [{}].",
                     kRevDiffName, quoted, listed);
}

// `bucket` views a string literal in rev_diff, which lives as long as the program, so a finding
// can be copied or outlive the scan.
struct Finding {
  std::uint32_t node = 0;
  std::string_view bucket;
};

// The name sits beside the row because the sort needs it even when `qualified_name` is not
// yielded.
struct Record {
  std::string_view bucket;
  std::string qualified_name;
  ResultRow row;
};

}  // namespace

// Runs in two passes. The first puts nodes into buckets and collects the revision names it meets;
// the second builds rows, and starts only once both requested names are known to exist. Columns
// that are not yielded are left out of the rows.
AnalysisRows rev_diff(const DirGraph& graph, const PropMap& params,
                      std::span<const YieldItem> yield_items) {
  auto from = required_revision_param(params, "from");
  if (!from) return std::unexpected(EngineError::execution(std::move(from).error()));
  auto to = required_revision_param(params, "to");
  if (!to) return std::unexpected(EngineError::execution(std::move(to).error()));
  const std::vector<std::string> types = scope_types(params);
  const auto bucket_column = yield_output_name(yield_items, "bucket");
  const auto type_column = yield_output_name(yield_items, "type");
  const auto qualified_column = yield_output_name(yield_items, "qualified_name");
  const auto name_column = yield_output_name(yield_items, "name");
  const auto file_column = yield_output_name(yield_items, "file");
  const auto line_column = yield_output_name(yield_items, "line");

  const std::vector<std::uint32_t> nodes = candidates(graph, types);
  if (nodes.empty()) return std::unexpected(EngineError::execution(no_revisions_message()));
  bool has_revisions = false;
  std::set<std::string, std::less<>> known;
  std::vector<Finding> findings;
  for (const std::uint32_t node : nodes) {
    const std::optional<NodeView> view = storage_resolve_node(graph.backend, node);
    if (!view) continue;
    const std::optional<Value> revs = list_property(*view, code_graph::kRevs);
    if (!revs) continue;
    has_revisions = true;
    const std::vector<Value>& items = revs->as_list();
    // Names are collected before the node is compared, so nodes that end up in no bucket still
    // count as proof that a revision exists. With `node_type` given, only nodes of those types
    // contribute.
    for (const Value& item : items) {
      if (item.kind() == ValueKind::String) known.emplace(item.as_string());
    }
    // The position in `revs` is also the index into `rev_fp`. With revs [v1, v2, v3] and rev_fp
    // [x, y, y], v1 to v3 compares positions 0 and 2 and gives "changed"; v2 to v3 compares 1 and
    // 2 and gives no row.
    const std::optional<std::size_t> at_from = list_position_of_string(items, *from);
    const std::optional<std::size_t> at_to = list_position_of_string(items, *to);
    if (!at_from && at_to) {
      findings.push_back({node, "added"});
    } else if (at_from && !at_to) {
      findings.push_back({node, "removed"});
    } else if (at_from && at_to) {
      const std::optional<Value> fingerprints = list_property(*view, code_graph::kRevFp);
      if (!fingerprints) continue;
      const std::vector<Value>& prints = fingerprints->as_list();
      // Both positions are checked because the two lists may differ in length; an entity whose
      // fingerprint is absent at either position gives no row.
      if (*at_from < prints.size() && *at_to < prints.size() &&
          !value_eq(prints[*at_from], prints[*at_to])) {
        findings.push_back({node, "changed"});
      }
    }
  }
  if (!has_revisions) return std::unexpected(EngineError::execution(no_revisions_message()));
  // An unknown `from` would make every entity of `to` look added, and an unknown `to` would make
  // every entity of `from` look removed, so the findings are dropped and an error is returned.
  if (!known.contains(*from))
    return std::unexpected(EngineError::execution(missing_revision_message(*from, known)));
  if (!known.contains(*to))
    return std::unexpected(EngineError::execution(missing_revision_message(*to, known)));

  std::vector<Record> records;
  records.reserve(findings.size());
  for (const Finding& finding : findings) {
    const std::optional<NodeView> view = storage_resolve_node(graph.backend, finding.node);
    if (!view) continue;
    const std::optional<InternedKey> type_key = backend_node_type(graph.backend, finding.node);
    if (!type_key) continue;
    // A type key that the interner cannot resolve fails the whole call, whereas a node or type
    // that is not found above only skips its finding.
    auto type_name = graph.interner.resolve(*type_key);
    if (!type_name) return std::unexpected(std::move(type_name).error());
    Record record{finding.bucket, text_of(node_view_id(*view)), {}};
    ResultRow& row = record.row;
    if (bucket_column) {
      bindings_insert_value(row.projected, *bucket_column, Value::string(finding.bucket));
    }
    if (type_column) bindings_insert_value(row.projected, *type_column, Value::string(*type_name));
    if (qualified_column) {
      bindings_insert_value(row.projected, *qualified_column, Value::string(record.qualified_name));
    }
    // A missing title gives empty text here, while a missing file or line below gives Null; either
    // way a yielded column is bound in every row.
    if (name_column) {
      bindings_insert_value(row.projected, *name_column,
                            Value::string(text_of(node_view_title(*view))));
    }
    if (file_column) {
      bindings_insert_value(
          row.projected, *file_column,
          node_column_property_value(*view, code_graph::kFilePath).value_or(Value::null()));
    }
    if (line_column) {
      bindings_insert_value(
          row.projected, *line_column,
          node_column_property_value(*view, code_graph::kLineNumber).value_or(Value::null()));
    }
    records.push_back(std::move(record));
  }
  // Buckets compare as text, so the rows run added, changed, removed, and by qualified name within
  // each.
  std::ranges::stable_sort(records, [](const Record& a, const Record& b) {
    if (a.bucket != b.bucket) return a.bucket < b.bucket;
    return a.qualified_name < b.qualified_name;
  });
  std::vector<ResultRow> rows;
  rows.reserve(records.size());
  for (Record& record : records) rows.push_back(std::move(record.row));
  return rows;
}

}  // namespace tarnel::engine::cypher
