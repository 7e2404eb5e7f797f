#pragma once
// Building a session, always in this order:
//
//   1. for a path, capture the source identity (source_identity.h);
//   2. load the graph (graph_source.h) - for a path, the canonical path the capture resolved, so
//      that a link swapped in between cannot make the verification vouch for other bytes;
//   3. for a path, verify that the source did not change while it loaded;
//   4. build the type catalogue, which makes the type slots of a new slot table;
//   5. copy the graph label (the caller's path text, or the name given for bytes);
//   6. form the generation;
//   7. build the initial shared view around the slot table;
//   8. assemble the session with the query time-out (whole seconds, nanoseconds 0), the graph and
//      the source identity (none for bytes).
//
// The first failure ends the construction and is returned; no session exists then. The command
// line's render form, which draws one picture of a graph it has loaded itself, runs steps 4 to 8
// alone (`session_from_graph`).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/deadline.h"
#include "visual-core/model/core_error.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

class Session;
struct SourceIdentity;

// Steps 1 to 8 for the graph at `path` (raw bytes), labelled with `path` as given.
[[nodiscard]] std::expected<std::shared_ptr<Session>, CoreError> session_open_path(
    std::string_view path, std::optional<std::uint64_t> max_load_mb,
    std::uint64_t query_timeout_secs);

// Steps 2 and 4 to 8 for the graph file held in `bytes` (borrowed for the call), labelled `name`;
// the session has no source identity.
[[nodiscard]] std::expected<std::shared_ptr<Session>, CoreError> session_open_bytes(
    std::span<const std::uint8_t> bytes, std::string name, std::optional<std::uint64_t> max_load_mb,
    std::uint64_t query_timeout_secs);

// Steps 4 to 8 over a loaded graph, the session's queries stopped by `stop` (a fresh flag when none
// is given; another session's flag makes this one stop with it). Fails only on a broken invariant
// of the graph (catalogue).
[[nodiscard]] std::expected<std::shared_ptr<Session>, CoreError> session_from_graph(
    std::shared_ptr<engine::DirGraph> graph, std::string label, std::uint64_t query_timeout_secs,
    std::shared_ptr<SourceIdentity> source = nullptr,
    std::optional<engine::CancelFlag> stop = std::nullopt);

}  // namespace tarnel::visual
