#pragma once
// The wire form of the shared snapshot (shared/shared_snapshot.h), one serialization
// (wire_values.h) whose members follow the record's order:
//
//   {stamp, topology_revision, subset_revision, content_revision, saved_view, history,
//    presentation, slice, subset, appearance, appearance_mapping, calculations, caption_by,
//    highlighted, selected, layout_kernel, layout, last_slice}
//
// The three counters are decimal strings. This is the "snapshot" member of a shared update, which
// the change completion counts against the message limit before anything is encoded.

#include "engine/base/json/writer.h"
#include "visual-core/model/shared_snapshot.h"
#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/protocol/wire_subset_records.h"

namespace tarnel::visual {

// `slice_texts`, `subset_texts`: the slice's and the subset's arrays as written earlier
// (wire_slice_records.h, wire_subset_records.h), if at hand.
[[nodiscard]] engine::json::WriteStatus wire_write_shared_snapshot_meta(
    engine::json::JsonWriter& out, const SharedSnapshotMeta& snapshot,
    const SliceArrayTexts& slice_texts = {}, const SubsetListTexts& subset_texts = {});
// The member "snapshot".
[[nodiscard]] engine::json::WriteStatus wire_write_field_snapshot(
    engine::json::JsonWriter& out, const SharedSnapshotMeta& snapshot,
    const SliceArrayTexts& slice_texts = {}, const SubsetListTexts& subset_texts = {});

}  // namespace tarnel::visual
