/*
 * Turns a set of node indices into the content of one download, with a file name derived from the
 * graph's name. `session_export_view` collects the view's nodes under the session's read lock,
 * releases it and passes them to `export_loaded_view`, which wraps them in a selection and runs
 * the engine's exporter for the format. JSON first goes through a scan that refuses certain
 * relation property names. Failures travel as plain text until the session entry wraps them in a
 * `CoreError`.
 */
#include "visual-core/output/export.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "engine/base/debug_text.h"
#include "engine/base/result.h"
#include "engine/base/utf8_characters.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/export/current_selection.h"
#include "engine/graph/io/export/graph_export.h"
#include "engine/graph/storage/disk/type_index_entries.h"
#include "visual-core/graph_reads/engine_invariant.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/session/session.h"

namespace tarnel::visual {

namespace {

// Shown to callers when a name is refused, so it has to be kept in step with `kExportFormats` and
// `export_format_name`.
constexpr std::string_view kExportFormatList = "graphml, gexf, csv, csv-edges, json";
constexpr ExportFormat kExportFormats[] = {ExportFormat::Graphml, ExportFormat::Gexf,
                                           ExportFormat::Csv, ExportFormat::CsvEdges,
                                           ExportFormat::Json};

// The last component of a path text when it is a plain name; none for an empty path, a root, "."
// or "..".
std::optional<std::string_view> export_last_component(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Trailing slashes are gone by now, so a path made only of slashes ends here as well.
  if (path.empty()) return std::nullopt;
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last == "." || last == "..") return std::nullopt;
  return last;
}

// Cuts at the last dot only: "a.tar.gz" gives "a.tar". A leading dot does not start an extension,
// so ".hidden" stays whole.
std::string_view export_stem_of(std::string_view component) {
  const std::size_t dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return component;
  return component.substr(0, dot);
}

bool export_refused_character(char32_t c) {
  switch (c) {
    case U'"':
    case U'\'':
    case U'*':
    case U'/':
    case U':':
    case U';':
    case U'<':
    case U'>':
    case U'?':
    case U'\\':
    case U'|':
      return true;
    default:
      // The control characters: below the space, then DEL and the C1 range.
      return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  }
}

// Puts one dash in place of a refused character and copies the others with all their bytes, then
// trims both ends. The stem `:a/b?.` becomes `-a-b-.` and ends as `a-b`.
std::string export_clean_stem(std::string_view stem) {
  std::string cleaned;
  cleaned.reserve(stem.size());
  for (std::size_t at = 0; at < stem.size();) {
    const engine::TextCharacter character = engine::character_at(stem, at);
    if (export_refused_character(character.code_point)) {
      cleaned.push_back('-');
    } else {
      cleaned.append(stem.substr(at, character.size));
    }
    at += character.size;
  }
  // Trimming follows the replacement so that dashes standing in for refused characters at the ends
  // go too. Testing single bytes is enough, as these three are ASCII and do not occur inside a
  // multi-byte UTF-8 character.
  const auto trimmed = [](char c) { return c == ' ' || c == '-' || c == '.'; };
  const std::size_t first = std::ranges::find_if_not(cleaned, trimmed) - cleaned.begin();
  // The bound `last > first` matters when everything is trimmed: both then equal the size and the
  // result is empty.
  std::size_t last = cleaned.size();
  while (last > first && trimmed(cleaned[last - 1])) --last;
  return cleaned.substr(first, last - first);
}

}  // namespace

std::string_view export_format_name(ExportFormat format) {
  switch (format) {
    case ExportFormat::Graphml:
      return "graphml";
    case ExportFormat::Gexf:
      return "gexf";
    case ExportFormat::Csv:
      return "csv";
    case ExportFormat::CsvEdges:
      return "csv-edges";
    case ExportFormat::Json:
      break;
  }
  return "json";
}

std::string_view export_format_extension(ExportFormat format) {
  // Both CSV tables share one extension, so the node and relation downloads of a graph get the
  // same file name.
  return format == ExportFormat::CsvEdges ? "csv" : export_format_name(format);
}

std::expected<ExportFormat, std::string> export_format_parse(std::string_view name) {
  for (const ExportFormat format : kExportFormats) {
    // The match is exact, case included: "CSV" is refused.
    if (export_format_name(format) == name) return format;
  }
  return std::unexpected("'" + std::string(name) + "' is not an export format. Try one of: " +
                         std::string(kExportFormatList));
}

// "data/movies.v2.db" as GraphML gives "movies.v2-view.graphml"; an empty name, or one with
// nothing left after cleaning, gives "graph-view." and the extension.
std::string export_file_name(std::string_view name, ExportFormat format) {
  const std::optional<std::string_view> component = export_last_component(name);
  // The stem is made UTF-8 before cleaning, because `export_clean_stem` steps through it by code
  // point.
  std::string stem = component ? engine::lossy_utf8(export_stem_of(*component)) : std::string();
  stem = export_clean_stem(stem);
  if (stem.empty()) stem = "graph";
  return stem + "-view." + std::string(export_format_extension(format));
}

// Walks the outgoing relations of the listed nodes and fails at the first property named "type",
// "source" or "target". Following outgoing relations alone suffices, since a relation between two
// listed nodes is met at its source.
std::expected<void, std::string> d3_json_relation_guard(const engine::DirGraph& graph,
                                                        std::span<const std::uint32_t> nodes) {
  const auto read_scope = view_read_scope(graph);
  // A set, as membership is tested once per relation walked.
  const std::unordered_set<std::uint32_t> listed(nodes.begin(), nodes.end());
  for (const std::uint32_t node : nodes) {
    engine::NodeEdgeCursor cursor = engine::storage_outgoing_edges_iter(graph.backend, node);
    while (const auto step = cursor.next()) {
      // A relation leading out of the listed nodes cannot cause a refusal.
      if (!listed.contains(step->edge.target)) continue;
      const engine::EdgeRecord* record = view_edge_record(graph, step->edge.edge);
      if (record == nullptr) continue;
      for (const auto& [key, value] : record->properties) {
        auto name = graph.interner.resolve(key);
        if (!name)
          return std::unexpected(
              core_error_display(core_error_from_engine_invariant(name.error())));
        if (*name == "type" || *name == "source" || *name == "target") {
          return std::unexpected(std::string(kD3RelationGuardMessage));
        }
      }
    }
  }
  return {};
}

std::expected<ViewExport, std::string> export_loaded_view(const engine::DirGraph& graph,
                                                          std::span<const std::uint32_t> nodes,
                                                          ExportFormat format,
                                                          std::string_view name) {
  if (nodes.empty()) {
    return std::unexpected(std::string(
        "there is nothing to export: no instance nodes are loaded. Expand a type or run a query "
        "with 'show in graph' first."));
  }
  // Runs before the selection is built; the other formats skip this scan.
  if (format == ExportFormat::Json) TARNEL_TRY_VOID(d3_json_relation_guard(graph, nodes));
  engine::CurrentSelection selection = engine::current_selection_new();
  // The selection gets its own copy of the indices, placed in the last level of a fresh selection
  // under no group key.
  engine::selection_level_insert(selection.levels.back(), std::nullopt,
                                 std::vector<std::uint32_t>(nodes.begin(), nodes.end()));
  ViewExport exported;
  switch (format) {
    case ExportFormat::Graphml: {
      TARNEL_TRY(exported.content, engine::export_graph_graphml(graph, &selection));
      break;
    }
    case ExportFormat::Gexf: {
      TARNEL_TRY(exported.content, engine::export_graph_gexf(graph, &selection));
      break;
    }
    case ExportFormat::Csv:
    case ExportFormat::CsvEdges: {
      // The engine produces both tables in one call; the one not asked for is dropped.
      TARNEL_TRY(engine::CsvTables tables, engine::export_graph_csv(graph, &selection));
      exported.content =
          format == ExportFormat::Csv ? std::move(tables.nodes) : std::move(tables.edges);
      break;
    }
    case ExportFormat::Json: {
      TARNEL_TRY(exported.content, engine::export_graph_json(graph, &selection));
      break;
    }
  }
  exported.file_name = export_file_name(name, format);
  // Counts the indices passed in, so a repeated index counts twice.
  exported.nodes = static_cast<std::uint32_t>(nodes.size());
  exported.format = format;
  return exported;
}

std::vector<std::uint32_t> all_type_index_nodes(const engine::DirGraph& graph) {
  std::vector<std::uint32_t> nodes;
  for (const auto& [name, list] : engine::type_index_entries(graph.type_index)) {
    for (const std::uint32_t node : list) nodes.push_back(node);
  }
  // Makes the result ascending, whatever order the type index lists its types in.
  std::ranges::sort(nodes);
  return nodes;
}

std::expected<ViewExport, CoreError> session_export_view(const Session& session,
                                                         ExportFormat format) {
  // Declared outside the block so the indices outlive the guard: the lock covers only this
  // collection, and the slower export runs after its release.
  std::vector<std::uint32_t> nodes;
  {
    TARNEL_TRY(const auto guard, session_read_lock(session));
    for (const SlotEntry& entry : guard.view().slots.entries) {
      // Slots holding something other than a node yield null here and are left out.
      if (const auto* node = entry.as<SlotEntry::Node>()) nodes.push_back(node->node);
    }
  }
  auto exported = export_loaded_view(*session.store(), nodes, format, session.graph());
  if (!exported) return std::unexpected(CoreError::request(std::move(exported).error()));
  return std::move(*exported);
}

}  // namespace tarnel::visual
