#pragma once
// The SHARED_UPDATE message: one revision of the shared view as one frame group, a SHARED_UPDATE
// frame holding the JSON record, then the positions as POINTS chunks and the links as LINKS chunks
// (frame.h), sequences from 0, the last frame terminal.
//
//   SharedWireMeta  {restored, compacted, snapshot (wire_snapshot.h), request_id (string|null),
//                    focus ({protocol_version, slots}|null), mutation_kind (string|null)}
//
// Positions are two f32 per slot over the whole slot space of the revision, type slots included,
// NaN at a tombstone (null in JSON, but NaN bytes in POINTS); links are two f32 per view edge.
// The encoder applies no byte limit: the session measures the record before it commits. Callers
// hold the publication lock so that groups reach every client in revision order.

#include <expected>
#include <span>
#include <string>

#include "engine/base/json/writer.h"
#include "visual-core/model/core_error.h"
#include "visual-core/protocol/frame.h"
#include "visual-core/shared/shared_wire_meta.h"

namespace tarnel::visual {

// The record as its JSON object; one serialization that writes or counts.
[[nodiscard]] engine::json::WriteStatus wire_write_shared_wire_meta(engine::json::JsonWriter& out,
                                                                    const SharedWireMeta& meta);

// The compact JSON text of the record. A writer failure, impossible for this plain data, is the
// internal error "internal error: shared metadata serializes".
[[nodiscard]] std::expected<std::string, CoreError> shared_wire_meta_json(
    const SharedWireMeta& meta);

// The group of one revision: the record, then `points`, then `links`.
[[nodiscard]] std::expected<FrameGroup, CoreError> protocol_encode_shared_update(
    const SharedWireMeta& meta, std::span<const float> points, std::span<const float> links);

}  // namespace tarnel::visual
