/*
 * Encodes session information, meta-graph and current shared state in turn, and hands them over
 * only when all three succeed; the first error ends the build with no partial result.
 */
#include "visual-core/shared/late_joiner_sync.h"

#include <utility>

#include "visual-core/session/session_info.h"
#include "visual-core/shared/meta_graph_publication.h"
#include "visual-core/shared/shared_publication.h"
#include "visual-core/shared/shared_update.h"
#include "visual-core/shared/shared_wire_meta.h"

namespace tarnel::visual {

std::expected<std::vector<FrameGroup>, CoreError> protocol_encode_late_joiner_sync(
    const Session& session) {
  TARNEL_TRY(FrameGroup info, protocol_encode_session_info(session));
  TARNEL_TRY(FrameGroup meta_graph, protocol_encode_meta_graph(session));
  TARNEL_TRY(SharedPublication current, session_sync_publication(session));
  // Only the metadata is moved out; `current` keeps the points and links that the encoder reads
  // next.
  const SharedWireMeta record = shared_wire_meta_for_sync(std::move(current.meta));
  TARNEL_TRY(FrameGroup shared,
             protocol_encode_shared_update(record, current.points, current.links));
  std::vector<FrameGroup> groups;
  groups.reserve(3);
  groups.push_back(std::move(info));
  groups.push_back(std::move(meta_graph));
  groups.push_back(std::move(shared));
  return groups;
}

}  // namespace tarnel::visual
