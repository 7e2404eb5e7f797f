#pragma once
// The serve form of `tarnel-visual`: opens FILE into a session, reports what it loaded and the
// response bounds on standard error, binds 127.0.0.1, prints the launch line (one compact JSON
// object) on standard output, opens the browser unless told not to, and serves until Ctrl-C or
// SIGTERM. Standard error, in the order the lines can appear:
//
//   "tarnel-visual: {} node types, {} nodes, {} edges; detail tier \"{}\""
//   "tarnel-visual: response bound {} nodes/expansion, {} rows/query, {}s query timeout", the
//   time-out given, or "... rows/query, no query timeout" when the queries have no deadline
//   "tarnel-visual: {} embedded frontend asset(s)"
//   the SIGTERM warning when no listener can be installed (serve.h)
//   "tarnel-visual: could not open a browser ({}); visit {}"
//   "tarnel-visual: shutting down"
//
// Nothing reaches standard output before the launch line, and nothing after it. The signal
// actions of SIGINT and SIGTERM in force before serving are in force again once it has ended, so
// an embedding interpreter's Ctrl-C works after the command returns.

#include <expected>
#include <string>

#include "visual-cli/cli/cli.h"

namespace tarnel::server::cli {

// Serves `cli.file` (which must be present). The error is one line: a load error's display text,
// or the system's own text for binding, building the runtime, flushing the launch line or serving.
[[nodiscard]] std::expected<void, std::string> run_serve(const Cli& cli);

}  // namespace tarnel::server::cli
