/*
 * Builds a Session from a path, from bytes or from a graph already in memory. Both open functions
 * only load the graph and then hand it to session_from_graph, the one place where the session's
 * parts are put together.
 */
#include "visual-core/session/session_open.h"

#include <utility>

#include "visual-core/model/shared_view.h"
#include "visual-core/session/generation.h"
#include "visual-core/session/graph_source.h"
#include "visual-core/session/session.h"
#include "visual-core/session/source_identity.h"
#include "visual-core/session/type_catalogue.h"

namespace tarnel::visual {

std::expected<std::shared_ptr<Session>, CoreError> session_open_path(
    std::string_view path, std::optional<std::uint64_t> max_load_mb,
    std::uint64_t query_timeout_secs) {
  TARNEL_TRY(std::shared_ptr<SourceIdentity> source, source_identity_capture(path));
  TARNEL_TRY(std::shared_ptr<engine::DirGraph> graph,
             load_graph_source(GraphPath{source->canonical_path}, max_load_mb));
  // Must run before the identity is moved into the session below, and after the load, so that a
  // source replaced during loading is refused.
  TARNEL_TRY_VOID(source_identity_verify(*source));
  // The label keeps the path as typed, while the load used the resolved one: a graph opened
  // through a link is labelled with the link.
  return session_from_graph(std::move(graph), std::string(path), query_timeout_secs,
                            std::move(source));
}

std::expected<std::shared_ptr<Session>, CoreError> session_open_bytes(
    std::span<const std::uint8_t> bytes, std::string name, std::optional<std::uint64_t> max_load_mb,
    std::uint64_t query_timeout_secs) {
  TARNEL_TRY(std::shared_ptr<engine::DirGraph> graph,
             load_graph_source(GraphBytes{bytes}, max_load_mb));
  return session_from_graph(std::move(graph), std::move(name), query_timeout_secs);
}

std::expected<std::shared_ptr<Session>, CoreError> session_from_graph(
    std::shared_ptr<engine::DirGraph> graph, std::string label, std::uint64_t query_timeout_secs,
    std::shared_ptr<SourceIdentity> source, std::optional<engine::CancelFlag> stop) {
  SlotTable slots;
  // Fills `slots` as it builds, so it has to precede the move of `slots` into the shared view; it
  // also reads `*graph`, which must be non-null and is moved away below.
  TARNEL_TRY(TypeCatalogue catalogue, type_catalogue_build(*graph, slots));
  SessionIdentity identity{
      std::move(label),
      session_generation_new(),
      std::make_shared<const TypeCatalogue>(std::move(catalogue)),
      QueryTimeout{query_timeout_secs, 0, stop ? std::move(*stop) : engine::CancelFlag()},
      std::move(graph),
      std::move(source),
      session_memo_new()};
  return std::make_shared<Session>(std::move(identity), shared_view_new(std::move(slots)));
}

}  // namespace tarnel::visual
