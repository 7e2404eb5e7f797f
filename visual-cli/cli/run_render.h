#pragma once
// `tarnel-visual render FILE [OPTIONS]`: draws one picture of a graph file (its type-level
// meta-graph, the graph a read-only Cypher query returns, or a bounded expansion of one node
// type) as SVG or PNG on a private session, writes it to a file, prints one JSON line
// (render_command_output.h) and exits. No server, no browser.
//
// Standard error gets each banner of the picture as "tarnel-visual: {}" before the file is written.
// The default file name is "{stem}-{source}.{svg|png}" in the current directory, the source being
// "meta", "cypher" or "expand-{T}" (T the first "type=" value, each character that is not an ASCII
// letter or digit made "_"). A failure leaves standard output empty.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "visual-cli/cli/cli_grammar.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/render/render_request.h"

namespace tarnel::server::cli {

// The parsed arguments of `render`.
struct RenderCommandArgs {
  std::string file;
  // Never consulted: naming no source draws the meta-graph too.
  bool meta = false;
  std::optional<std::string> cypher;
  // The KEY=VALUE pairs of every `--expand`, in order.
  std::optional<std::vector<std::string>> expand;
  visual::ImageFormat format = visual::ImageFormat::Svg;
  std::optional<std::string> out;
  std::uint64_t seed = 0;
  std::uint32_t width = 2000;
  std::uint32_t height = 1250;
  visual::RenderTheme theme = visual::RenderTheme::Dark;
  std::optional<visual::LayoutKernel> layout;
  std::optional<std::uint32_t> limit;
  std::uint64_t query_timeout_secs = 30;
  std::optional<std::uint64_t> max_load_mb;
};

// The `--expand` pairs as an expansion source (without its limit), or the one-line refusal.
[[nodiscard]] std::expected<visual::ExpandSource, std::string> render_expand_source(
    const std::vector<std::string>& pairs);

[[nodiscard]] std::expected<void, std::string> run_render(const RenderCommandArgs& args);

// Declares `render` on the command definition.
[[nodiscard]] CliSubcommand cli_add_render_command(CLI::App& app, CliLongHelp& long_help);

}  // namespace tarnel::server::cli
