/*
 * Writes the shared snapshot as one JSON object by calling the writers of its parts in a fixed
 * order. Revisions come first, then view state, the slice and subset, appearance, references and
 * layout, with the last slice at the end. Texts written earlier for the slice and subset arrays
 * are handed down untouched, and the writers below decide whether to use them.
 */
#include "visual-core/protocol/wire_snapshot.h"

#include "visual-core/protocol/wire_appearance_records.h"
#include "visual-core/protocol/wire_history_records.h"
#include "visual-core/protocol/wire_layout_records.h"
#include "visual-core/protocol/wire_members.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/protocol/wire_subset_records.h"

namespace tarnel::visual {
namespace json = engine::json;

json::WriteStatus wire_write_shared_snapshot_meta(json::JsonWriter& out,
                                                  const SharedSnapshotMeta& snapshot,
                                                  const SliceArrayTexts& slice_texts,
                                                  const SubsetListTexts& subset_texts) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.key("stamp"));
  // The stamp writer is given no key and so emits just a value, which is why the key is written
  // separately above it. Most members below use `field` writers that write their own.
  TARNEL_TRY_VOID(wire_write_revision_stamp(out, snapshot.stamp));
  TARNEL_TRY_VOID(out.field_string("topology_revision", snapshot.topology_revision));
  TARNEL_TRY_VOID(out.field_string("subset_revision", snapshot.subset_revision));
  TARNEL_TRY_VOID(out.field_string("content_revision", snapshot.content_revision));
  TARNEL_TRY_VOID(wire_write_field_saved_view(out, snapshot.saved_view));
  TARNEL_TRY_VOID(wire_write_field_history(out, snapshot.history));
  TARNEL_TRY_VOID(wire_write_field_presentation(out, snapshot.presentation));
  // The two text bundles go to different writers and are independent: a caller can reuse the
  // subset lists while the slice arrays are written from the records. Each text must match the
  // `snapshot` passed with it, as no check is made here.
  TARNEL_TRY_VOID(wire_write_field_slice(out, snapshot.slice, slice_texts));
  TARNEL_TRY_VOID(wire_write_field_subset(out, snapshot.subset, subset_texts));
  TARNEL_TRY_VOID(wire_write_field_appearance(out, snapshot.appearance));
  TARNEL_TRY_VOID(wire_write_field_appearance_mapping(out, snapshot.appearance_mapping));
  TARNEL_TRY_VOID(wire_write_field_calculations(out, snapshot.calculations));
  TARNEL_TRY_VOID(out.field_optional_string("caption_by", snapshot.caption_by));
  // One writer serves two members, so the key is passed in. Swapping the keys would still give
  // valid JSON with the two reference lists exchanged.
  TARNEL_TRY_VOID(wire_write_field_view_references(out, "highlighted", snapshot.highlighted));
  TARNEL_TRY_VOID(wire_write_field_view_references(out, "selected", snapshot.selected));
  TARNEL_TRY_VOID(wire_write_field_layout_kernel(out, "layout_kernel", snapshot.layout_kernel));
  TARNEL_TRY_VOID(wire_write_field_layout(out, snapshot.layout));
  TARNEL_TRY_VOID(wire_write_field_last_slice(out, snapshot.last_slice));
  return out.end_object();
}

json::WriteStatus wire_write_field_snapshot(json::JsonWriter& out,
                                            const SharedSnapshotMeta& snapshot,
                                            const SliceArrayTexts& slice_texts,
                                            const SubsetListTexts& subset_texts) {
  // The enclosing object must already be open. The key is followed at once by the whole snapshot
  // object, which closes itself, so the caller can go on with its next member.
  TARNEL_TRY_VOID(out.key("snapshot"));
  return wire_write_shared_snapshot_meta(out, snapshot, slice_texts, subset_texts);
}

}  // namespace tarnel::visual
