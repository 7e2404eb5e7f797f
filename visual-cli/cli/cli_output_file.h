#pragma once
// The file a one-shot subcommand writes, and the default name it derives from the graph's path
// when no `--out` is given: the stem of FILE (its last component without the last extension; a
// component without a dot, or whose only dot is its first character, is kept whole; "graph" when
// FILE has no final component), as text with each invalid UTF-8 sequence replaced by U+FFFD.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tarnel::server::cli {

// "a/b.c.trn" -> "b.c"; "." and "/" -> "graph"; ".hidden" -> ".hidden".
[[nodiscard]] std::string cli_graph_stem(std::string_view file);

// Creates or replaces `path` with `bytes` (no directory is made); returns the size written, or the
// system's error text after the path as given ("writing 'out.svg': Is a directory (os error 21)").
// The bytes go to a staging file beside the target, flushed to the disk and
// renamed over it only once all are written: a failure (a full disk, say) leaves an existing file
// as it was and removes the staging file. A replaced file keeps its permission bits. A path that
// names a device or a pipe is written in place.
[[nodiscard]] std::expected<std::uint64_t, std::string> cli_write_output_file(
    const std::string& path, std::string_view bytes);

// Refuses an output path that names the graph being read (`graph`, a file or a disk-graph
// directory), or a file already inside that directory, in the words of the write: replacing it
// would destroy what the output was made from. Paths that do not resolve pass; the write itself
// reports what is wrong with them.
[[nodiscard]] std::expected<void, std::string> cli_output_spares_graph(const std::string& path,
                                                                       const std::string& graph);

// Writes `line` to standard output and flushes it; the system's error text when that fails.
[[nodiscard]] std::expected<void, std::string> cli_print_line(std::string_view line);

}  // namespace tarnel::server::cli
