#pragma once
// The `tarnel-visual` command line: its grammar, the parsed record `Cli`, and the dispatch from
// one argument list to the form it names.
//
// Two forms: `tarnel-visual [OPTIONS] FILE` serves one graph on 127.0.0.1 until it is stopped
// (run_serve.h); a subcommand runs once and exits. A subcommand is recognised only as the first
// word, before any top-level argument: `tarnel-visual --no-open render` serves a file named
// `render`, and `tarnel-visual graph.trn help` is a usage error. The top-level arguments belong
// to the serve form only; subcommands declare their own.
//
// Console: the program's own messages begin "tarnel-visual: " and go to standard error; standard
// output carries the forms' JSON lines and, besides them, only the help and version texts.
//
// Exit status: 0 on success; 1 once an entry operation's failure has been printed as
// "tarnel-visual: {}"; 2 for a usage error. Help, version and usage errors end the process at once
// (both streams flushed, then `_exit`, so that no static destructor runs while an embedding
// interpreter's threads still do): `cli_run` returns only the statuses of the forms it ran.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tarnel::server::cli {

// The parsed command line.
struct Cli {
  // FILE as given (the raw bytes of the argument); absent when a subcommand is given.
  std::optional<std::string> file;
  // Port to bind; 0 asks the system for a free one.
  std::uint16_t port = 0;
  bool no_open = false;
  // Wall-clock ceiling of one Cypher query, in seconds.
  std::uint64_t query_timeout_secs = 30;
  // Load-memory ceiling in megabytes; absent unless `--max-load-mb` is given.
  std::optional<std::uint64_t> max_load_mb;
};

// Parses `args` (the first names the program) and runs the form it names on the calling thread.
// Returns 0 or 1; help, version and usage errors end the process (status 0, 0 and 2).
[[nodiscard]] int cli_run(std::span<const std::string> args);

// Flushes both streams and ends the process with `status` without running static destructors.
[[noreturn]] void cli_end_process(int status);

}  // namespace tarnel::server::cli
