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
//
// The record is written once, straight into its frame (frame_sink.h): a change writes it while it
// is prepared, checking it against the limit its arrays leave, and the publisher wraps that frame
// with the arrays (`protocol_shared_update_group`), so the record's bytes are produced once per
// revision whatever the number of clients. A record is written from its snapshot in place, never
// from a copy, and the slice's node and edge arrays are copied from the last record's when they are
// the same (slice_text_cache.h).

#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <string>

#include "engine/base/json/writer.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/shared_snapshot.h"
#include "visual-core/protocol/frame.h"
#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/protocol/wire_subset_records.h"
#include "visual-core/shared/shared_wire_meta.h"

namespace tarnel::visual {

// The record as its JSON object; one serialization that writes or counts.
[[nodiscard]] engine::json::WriteStatus wire_write_shared_wire_meta(engine::json::JsonWriter& out,
                                                                    const SharedWireMeta& meta);

// The same record from its snapshot and the facts of its change; `slice_texts` and `subset_texts`
// as for the snapshot (wire_snapshot.h).
[[nodiscard]] engine::json::WriteStatus wire_write_shared_record(
    engine::json::JsonWriter& out, const SharedSnapshotMeta& snapshot,
    const SharedChangeFacts& facts, const SliceArrayTexts& slice_texts = {},
    const SubsetListTexts& subset_texts = {});

// The compact JSON text of the record. A writer failure, impossible for this plain data, is the
// internal error "internal error: shared metadata serializes".
[[nodiscard]] std::expected<std::string, CoreError> shared_wire_meta_json(
    const SharedWireMeta& meta);

// The SHARED_UPDATE frame of the record (sequence 0, not terminal). A record longer than `limit`
// bytes is refused with "serialized value exceeds its {limit} byte limit", as its count would be.
[[nodiscard]] std::expected<Frame, CoreError> shared_update_record_frame(
    const SharedSnapshotMeta& snapshot, const SharedChangeFacts& facts,
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

// The group of one revision around its record frame: the record, then `points`, then `links`.
[[nodiscard]] FrameGroup protocol_shared_update_group(Frame record, std::span<const float> points,
                                                      std::span<const float> links);

// The group of a published revision around `record`, its record frame, or, when `record` is empty,
// around the record written now from the publication in place.
[[nodiscard]] std::expected<FrameGroup, CoreError> protocol_encode_publication(
    const SharedPublication& publication, Frame record);

// The group of one revision: the record, then `points`, then `links`.
[[nodiscard]] std::expected<FrameGroup, CoreError> protocol_encode_shared_update(
    const SharedWireMeta& meta, std::span<const float> points, std::span<const float> links);

}  // namespace tarnel::visual
