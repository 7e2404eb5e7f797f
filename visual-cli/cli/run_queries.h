#pragma once
// `tarnel-visual queries list | rm FILE | prune [--dry-run]`: looking into the saved-query store
// and collecting it by hand, without a server and without opening a graph. The store is the
// directory `queries_dir` resolves (the one a running server writes to).
//
//   list    "tarnel-visual: {} store file(s) in {}" on standard error, then one JSON line per
//           store file: {"file","graph_path","graph_label","saved","history","bytes",
//           "graph_missing"}
//   rm      {"file","removed"}; a name that is not exactly a listed store file removes nothing
//           and says so on standard error (status 0 all the same)
//   prune   {"dry_run","files","removed"}: the store files whose graph is gone, deleted unless
//           it is a dry run
//
// `queries` alone prints its help on standard error and ends the process with status 2.

#include <expected>
#include <string>
#include <variant>

#include "visual-cli/cli/cli_grammar.h"

namespace tarnel::server::cli {

struct QueriesList {};
struct QueriesRemove {
  std::string file;
};
struct QueriesPrune {
  bool dry_run = false;
};
using QueriesCommand = std::variant<QueriesList, QueriesRemove, QueriesPrune>;

[[nodiscard]] std::expected<void, std::string> run_queries(const QueriesCommand& command);

// Declares `queries` with its three subcommands on the command definition.
[[nodiscard]] CliSubcommand cli_add_queries_command(CLI::App& app, CliLongHelp& long_help);

}  // namespace tarnel::server::cli
