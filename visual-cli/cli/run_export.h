#pragma once
// `tarnel-visual export FILE [OPTIONS]`: writes a graph file's nodes (all of them, or those a
// read-only Cypher query returns) with every edge between them as GraphML, GEXF, CSV, edge CSV or
// D3 JSON into a file, prints one JSON line and exits. No server, no browser.
//
// The line, compact, keys in this order: {"out","format","nodes","bytes","notes"}. Standard error
// gets, in order: the query's bound warning when its rows were cut, then each note as
// "tarnel-visual: {}" before the file is written. The default file name is
// "{stem}{suffix}.{extension}" in the current directory, the suffix being "-edges" for csv-edges,
// else "-query" with `--cypher`, else nothing. A failure leaves standard output empty.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "visual-cli/cli/cli_grammar.h"
#include "visual-core/output/export.h"

namespace tarnel::server::cli {

// The parsed arguments of `export`.
struct ExportCommandArgs {
  std::string file;
  visual::ExportFormat format = visual::ExportFormat::Graphml;
  std::optional<std::string> cypher;
  std::optional<std::string> out;
  std::uint64_t query_timeout_secs = 30;
  std::optional<std::uint64_t> max_load_mb;
};

[[nodiscard]] std::expected<void, std::string> run_export(const ExportCommandArgs& args);

// Declares `export` on the command definition.
[[nodiscard]] CliSubcommand cli_add_export_command(CLI::App& app, CliLongHelp& long_help);

}  // namespace tarnel::server::cli
