/*
 * Assembles the shared handles of one server, taking over the caller's session, deriving the query
 * store from the graph argument and creating the rest.
 */
#include "visual-cli/server/app_state.h"

#include <utility>

#include "visual-cli/saved_queries/query_store.h"
#include "visual-cli/views/catalog.h"
#include "visual-cli/views/views_dir.h"
#include "visual-core/session/session.h"

namespace tarnel::server {

AppState app_state_new(std::shared_ptr<visual::Session> session, const std::string& graph) {
  // Creating the channel keeps only its sender: it starts with no receiver.
  BroadcastSender updates(kBroadcastCapacity);
  auto query_store = query_store_file(graph);
  // The optional is const, so the directory found here holds for all copies of the state.
  auto views = std::make_shared<const std::optional<std::filesystem::path>>(views_dir());
  auto session_views = std::make_shared<SessionCatalog>();
  auto publication_lock = std::make_shared<PublicationLock>();
  // Positional: the order must match the members of `AppState`.
  return AppState{std::move(session), std::move(updates),       std::move(query_store),
                  std::move(views),   std::move(session_views), std::move(publication_lock)};
}

}  // namespace tarnel::server
