/*
 * Encodes a shared snapshot and the facts of a change as one record frame, followed by chunked
 * points and links in a single group. The record is written straight into a frame sink, with
 * cached text for the slice and subset parts, and a process-wide size hint sets the buffer's
 * initial room. A publication can also arrive with its record frame already built, in which case
 * only the group is assembled here.
 */
#include "visual-core/shared/shared_update.h"

#include <atomic>
#include <utility>

#include "visual-core/protocol/frame_sink.h"
#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/protocol/wire_snapshot.h"
#include "visual-core/shared/slice_text_cache.h"

namespace tarnel::visual {
namespace json = engine::json;

namespace {

// The length of the last record written: the next one, usually of the same view, starts with that
// much room and a little more, so its buffer rarely grows.
std::atomic<std::size_t> shared_record_last_bytes{0};

constexpr std::string_view kSharedRecordWriterFault = "internal error: shared metadata serializes";

}  // namespace

// The snapshot sits between the change flags and the request details, and the prepared texts are
// handed to its writer. They must belong to this same snapshot, or the record would mix two
// states.
json::WriteStatus wire_write_shared_record(json::JsonWriter& out,
                                           const SharedSnapshotMeta& snapshot,
                                           const SharedChangeFacts& facts,
                                           const SliceArrayTexts& slice_texts,
                                           const SubsetListTexts& subset_texts) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_bool("restored", facts.restored));
  TARNEL_TRY_VOID(out.field_bool("compacted", facts.compacted));
  TARNEL_TRY_VOID(wire_write_field_snapshot(out, snapshot, slice_texts, subset_texts));
  TARNEL_TRY_VOID(out.field_optional_string("request_id", facts.request_id));
  TARNEL_TRY_VOID(wire_write_field_focus(out, facts.focus));
  TARNEL_TRY_VOID(wire_write_field_mutation_kind(out, "mutation_kind", facts.mutation_kind));
  return out.end_object();
}

// Passes no cached texts, unlike `shared_update_record_frame`, which looks them up first.
json::WriteStatus wire_write_shared_wire_meta(json::JsonWriter& out, const SharedWireMeta& meta) {
  return wire_write_shared_record(out, meta.snapshot, shared_wire_meta_facts(meta));
}

std::expected<std::string, CoreError> shared_wire_meta_json(const SharedWireMeta& meta) {
  json::StringSink sink;
  json::JsonWriter writer(sink);
  if (!wire_write_shared_wire_meta(writer, meta)) {
    return std::unexpected(CoreError::request(std::string(kSharedRecordWriterFault)));
  }
  return std::move(sink).take();
}

std::expected<Frame, CoreError> shared_update_record_frame(const SharedSnapshotMeta& snapshot,
                                                           const SharedChangeFacts& facts,
                                                           std::uint64_t limit) {
  // Relaxed order is enough because the value is only a capacity hint and guards no other data; a
  // stale one costs at most a reallocation or some spare room. After a record of 1600 bytes the
  // next starts with 1600 + 100 = 1700.
  const std::size_t expected = shared_record_last_bytes.load(std::memory_order_relaxed);
  FrameSink sink(MessageType::SharedUpdate, limit, expected + expected / 16);
  json::JsonWriter writer(sink);
  // Both lookups stay in named locals because the writer works on views of them, which must remain
  // valid until the record is written.
  const SliceTexts texts = slice_text_cache_lookup(snapshot.slice);
  const SubsetTexts subset_texts = subset_text_cache_lookup(snapshot.subset);
  json::WriteStatus written =
      wire_write_shared_record(writer, snapshot, facts, texts.view(), subset_texts.view());
  // Passes on the writer's own message, so a direct caller can see why the write failed; the two
  // encoders below replace it with their fixed internal error.
  if (!written) return std::unexpected(CoreError::request(std::move(written).error().message));
  // Updated only after a successful write, so a failed record does not skew the hint, and before
  // `finish` takes the sink's contents.
  shared_record_last_bytes.store(sink.payload_size(), std::memory_order_relaxed);
  return std::move(sink).finish(0);
}

// Takes ownership of the record frame and puts it first; the terminal mark comes after both
// chunked lists, once the last frame is known.
FrameGroup protocol_shared_update_group(Frame record, std::span<const float> points,
                                        std::span<const float> links) {
  FrameGroup group;
  group.push_back(std::move(record));
  protocol_push_chunked(group, MessageType::Points, points, kChunkTargetBytes);
  protocol_push_chunked(group, MessageType::Links, links, kChunkTargetBytes);
  protocol_mark_terminal(group);
  return group;
}

std::expected<FrameGroup, CoreError> protocol_encode_publication(
    const SharedPublication& publication, Frame record) {
  // An empty frame means the caller has no record yet, so it is built from the publication. A
  // non-empty one is used as it is and must describe this publication, since it is not compared
  // with it.
  if (record.empty()) {
    auto written =
        shared_update_record_frame(publication.meta, shared_publication_facts(publication));
    if (!written) return std::unexpected(CoreError::request(std::string(kSharedRecordWriterFault)));
    record = std::move(*written);
  }
  return protocol_shared_update_group(std::move(record), publication.points, publication.links);
}

// Always writes a new record, with the change facts taken from `meta`; the late-joiner sync comes
// through here.
std::expected<FrameGroup, CoreError> protocol_encode_shared_update(const SharedWireMeta& meta,
                                                                   std::span<const float> points,
                                                                   std::span<const float> links) {
  auto record = shared_update_record_frame(meta.snapshot, shared_wire_meta_facts(meta));
  if (!record) {
    return std::unexpected(CoreError::request(std::string(kSharedRecordWriterFault)));
  }
  return protocol_shared_update_group(std::move(*record), points, links);
}

}  // namespace tarnel::visual
