#pragma once
// The meta-graph message: the session's type catalogue as one frame group, sent to a client when it
// attaches, between its session information and its first shared update. The group is a
// META_GRAPH_META frame holding the JSON record below, then the type-slot positions as POINTS
// chunks and the type-pair links as LINKS chunks (frame.h); its sequences start at 0 and its last
// frame is terminal.
//
//   MetaGraphMeta  {protocol_version, tier, stats, nodes, edges, node_bound, edge_bound}
//   node           {slot, name, count, capabilities (array of strings), supporting}
//   edge           {source_slot, target_slot, name, count}
//
// The catalogue has already chosen, ordered and cut the types and pairs and reports the cuts in its
// bounds; the encoder writes what it holds and applies no byte limit. The catalogue never changes
// after the session is built, so encoding needs no lock.

#include <expected>
#include <string>

#include "engine/base/json/writer.h"
#include "visual-core/model/core_error.h"
#include "visual-core/protocol/frame.h"
#include "visual-core/session/type_catalogue.h"

namespace tarnel::visual {

class Session;

// The record as its JSON object.
[[nodiscard]] engine::json::WriteStatus wire_write_meta_graph_meta(engine::json::JsonWriter& out,
                                                                   const MetaGraphMeta& meta);

// The compact JSON text of the record. A writer failure, impossible for this plain data, is the
// internal error "internal error: MetaGraphMeta is plain data and always serializes".
[[nodiscard]] std::expected<std::string, CoreError> meta_graph_meta_json(const MetaGraphMeta& meta);

// The meta-graph group of `catalogue`: the record, its points, its links.
[[nodiscard]] std::expected<FrameGroup, CoreError> protocol_encode_catalogue_meta_graph(
    const TypeCatalogue& catalogue);

// The meta-graph group of the session's catalogue. Requires: the session holds its catalogue.
[[nodiscard]] std::expected<FrameGroup, CoreError> protocol_encode_meta_graph(
    const Session& session);

}  // namespace tarnel::visual
