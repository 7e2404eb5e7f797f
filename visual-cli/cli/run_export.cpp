#include "visual-cli/cli/run_export.h"

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/debug_text.h"
#include "engine/base/json/writer.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "visual-cli/api/export_notes.h"
#include "visual-cli/cli/cli_output_file.h"
#include "visual-core/model/core_error.h"
#include "visual-core/query/query_table.h"
#include "visual-core/session/graph_source.h"

namespace tarnel::server::cli {

namespace {

namespace json = engine::json;

constexpr char kExportAbout[] =
    "Write this graph out as GraphML, GEXF, CSV or D3 JSON \u2014 no server, no browser";
constexpr char kExportFileHelp[] = "The `.trn` file to export";
constexpr char kExportFormatHelp[] =
    "graphml: GraphML. Gephi, yEd, Cytoscape\n"
    "gexf: Gephi's native XML\n"
    "csv: `id,type,title`, one row per node\n"
    "csv-edges: `source,target,type`, one row per edge \u2014 the other half of `csv`\n"
    "json: D3's `{\"nodes\": [...], \"links\": [...]}`";
constexpr char kExportCypherHelp[] =
    "Export only the nodes a read-only Cypher query returns, rather than the whole graph";
constexpr char kExportCypherLongHelp[] =
    "Export only the nodes a read-only Cypher query returns, rather than the whole graph.\n\nThe "
    "bounded form, and the one to use on a large graph: the query obeys the same row and byte "
    "ceilings every other query does, so what lands on disk is what the viewer would have been "
    "willing to draw.";
constexpr char kExportOutHelp[] =
    "Where to write it. Defaults to a name derived from the graph, in the current directory";
constexpr char kExportTimeoutHelp[] = "Wall-clock ceiling for `--cypher`, in seconds";
constexpr char kExportMaxLoadHelp[] =
    "Refuse a graph estimated to cost more than this many megabytes to load";

std::string export_summary_line(const std::string& out, visual::ExportFormat format,
                                std::uint32_t nodes, std::uint64_t bytes,
                                std::span<const std::string> notes) {
  std::string line = json::write_compact([&](json::JsonWriter& w) -> json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(w.field_string("out", out));
    TARNEL_TRY_VOID(w.field_string("format", visual::export_format_name(format)));
    TARNEL_TRY_VOID(w.field_u32("nodes", nodes));
    TARNEL_TRY_VOID(w.field_u64("bytes", bytes));
    TARNEL_TRY_VOID(w.field_strings("notes", notes));
    return w.end_object();
  });
  line += '\n';
  return line;
}

std::expected<std::vector<std::uint32_t>, std::string> export_selection(
    const engine::DirGraph& graph, const ExportCommandArgs& args) {
  if (!args.cypher) return engine::collect_node_indices(engine::backend_node_iter(graph.backend));
  visual::CypherRequest request;
  request.query = *args.cypher;
  auto table =
      visual::query_run_table(graph, request, visual::QueryTimeout{args.query_timeout_secs, 0}, {});
  if (!table) return std::unexpected(visual::core_error_display(table.error()));
  if (table->bound.truncated) {
    fmt::print(stderr,
               "tarnel-visual: the query was bounded at {} of {} rows; the export is that subset\n",
               table->bound.returned, table->bound.total);
  }
  return std::move(table->node_ids);
}

}  // namespace

std::expected<void, std::string> run_export(const ExportCommandArgs& args) {
  std::string_view suffix;
  if (args.format == visual::ExportFormat::CsvEdges) {
    suffix = "-edges";
  } else if (args.cypher) {
    suffix = "-query";
  }
  const std::string out = args.out ? *args.out
                                   : fmt::format("{}{}.{}", cli_graph_stem(args.file), suffix,
                                                 visual::export_format_extension(args.format));
  // Known before anything is read: a refusal costs no load and no export.
  if (auto spared = cli_output_spares_graph(out, args.file); !spared) {
    return std::unexpected(std::move(spared.error()));
  }

  auto graph = visual::load_graph_source(visual::GraphPath{args.file}, args.max_load_mb);
  if (!graph) return std::unexpected(visual::core_error_display(graph.error()));

  const auto selection = export_selection(**graph, args);
  if (!selection) return std::unexpected(selection.error());

  const std::string label = engine::lossy_utf8(args.file);
  auto exported = visual::export_loaded_view(**graph, *selection, args.format, label);
  if (!exported) return std::unexpected(std::move(exported.error()));

  const std::vector<std::string> notes = export_notes(args.format);
  for (const std::string& note : notes) fmt::print(stderr, "tarnel-visual: {}\n", note);
  std::fflush(stderr);

  const auto bytes = cli_write_output_file(out, exported->content);
  if (!bytes) return std::unexpected(bytes.error());
  return cli_print_line(export_summary_line(engine::lossy_utf8(out), exported->format,
                                            exported->nodes, *bytes, notes));
}

CliSubcommand cli_add_export_command(CLI::App& app, CliLongHelp& long_help) {
  struct ExportValues {
    ExportCommandArgs args;
    std::string format = "graphml";
    std::string cypher;
    std::string out;
    std::uint64_t max_load_mb = 0;
  };
  auto values = std::make_shared<ExportValues>();
  CLI::App* sub = app.add_subcommand("export", kExportAbout);
  sub->add_option("FILE", values->args.file, kExportFileHelp)->type_name("")->required();
  sub->add_option("--format", values->format, kExportFormatHelp)
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"graphml", "gexf", "csv", "csv-edges", "json"}))
      ->default_str("graphml");
  CLI::Option* cypher =
      sub->add_option("--cypher", values->cypher, kExportCypherHelp)->type_name("QUERY");
  long_help[cypher] = kExportCypherLongHelp;
  CLI::Option* out = sub->add_option("-o,--out", values->out, kExportOutHelp)->type_name("PATH");
  sub->add_option("--query-timeout-secs", values->args.query_timeout_secs, kExportTimeoutHelp)
      ->type_name("QUERY_TIMEOUT_SECS")
      ->check(cli_unsigned_at_most(std::numeric_limits<std::uint64_t>::max()))
      ->default_str("30");
  CLI::Option* max_load =
      sub->add_option("--max-load-mb", values->max_load_mb, kExportMaxLoadHelp)
          ->type_name("MB")
          ->check(cli_unsigned_at_most(std::numeric_limits<std::uint64_t>::max()));

  auto entry = [values, cypher, out, max_load]() -> std::expected<void, std::string> {
    ExportCommandArgs args = values->args;
    auto format = visual::export_format_parse(values->format);
    if (!format) return std::unexpected(std::move(format.error()));
    args.format = *format;
    if (cypher->count() > 0) args.cypher = values->cypher;
    if (out->count() > 0) args.out = values->out;
    if (max_load->count() > 0) args.max_load_mb = values->max_load_mb;
    return run_export(args);
  };
  return CliSubcommand{sub, entry};
}

}  // namespace tarnel::server::cli
