/*
 * Loads the optional sections at the end of a container into a graph, taking their slices from one
 * shared cursor in a fixed order. A size of zero means the section is absent and its step is
 * skipped. Embeddings, timeseries and secondary labels are data, so a decode error in them ends
 * the load. The two search indexes are expendable: a payload that cannot be read whole is dropped
 * and the load goes on without it.
 */
#include "engine/graph/io/container/trailing_sections.h"

#include <optional>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/codec/compact_head.h"
#include "engine/base/codec/payload_frame.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/container/section_access.h"
#include "engine/graph/io/container/text_index_section.h"
#include "engine/graph/io/container/vector_index_section.h"
#include "engine/graph/io/secondary_labels.h"
#include "engine/graph/io/sidecar_payloads.h"

namespace tarnel::engine {
namespace {

// The decoder runs twice: first inside the head check while the stream decompresses, then over the
// finished payload for the result. It is therefore passed as an lvalue first and forwarded only in
// the last call.
template <class Decode>
auto decode_data_section(std::span<const std::uint8_t> compressed, Decode&& decode)
    -> Result<typename std::invoke_result_t<Decode, codec::CompactReader&>::value_type, IoError> {
  TARNEL_TRY(const auto payload, codec::decode_zstd_payload(compressed, codec::kPayloadLimit,
                                                            codec::compact_head(decode)));
  return codec::decode_section_payload(payload.payload(), std::forward<Decode>(decode));
}

// A search-index section's payload, or none when it cannot be read whole: bad zstd data, or more
// than the header and the envelope's worth of entries (kept up to there, then only counted).
std::optional<codec::DecompressedBytes> decode_index_section(
    std::span<const std::uint8_t> compressed, const codec::HeadCheck& head) {
  auto payload = codec::decode_zstd_payload(compressed, codec::kPayloadLimit + 12, head);
  // The length counts all output, the buffer only what was kept. With 500 bytes produced and 300
  // kept the two differ, and the cut payload must not reach an index loader.
  if (!payload || payload->length != payload->buffer.size()) return std::nullopt;
  return std::move(*payload);
}

}  // namespace

IoError older_embedding_format_error() {
  return IoError::invalid_data(
      "This .trn was saved with an older embedding format (before per-vector model id + "
      "text-hash provenance, tarnel 0.10.29). Its embeddings can't be loaded by this binary. The "
      "graph's nodes/edges are fine — reload, re-run embed_texts()/add_embeddings() to rebuild "
      "the vectors, and save again. (Embeddings are a rebuildable cache; only the vector section "
      "broke.)");
}

// An error return undoes nothing: if the timeseries fails, the embedding stores set before it stay
// in the graph.
Status<IoError> load_portable_sidecar_sections(std::uint32_t core_version, DirGraph& graph,
                                               SectionCursor& cursor,
                                               const TrailingSectionSizes& sizes,
                                               const TextIndexSkipSet& text_index_skip,
                                               std::uint64_t output_limit) {
  if (sizes.embeddings != 0) {
    // Tested before the slice is decoded, so an old layout gets the advice to rebuild instead of a
    // decode error. A version 2 container without embeddings still passes.
    if (core_version < 3) return std::unexpected(older_embedding_format_error());
    TARNEL_TRY(const auto bytes, cursor.slice_checked_section(sizes.embeddings, "embeddings"));
    TARNEL_TRY(EmbeddingStores stores, decode_data_section(bytes, decode_embeddings_compact));
    // Checked while still a local, so stores that fail never replace those of the graph.
    TARNEL_TRY_VOID(check_embedding_cardinality(stores));
    graph.embedding_stores = std::move(stores);
  }
  if (sizes.timeseries != 0) {
    TARNEL_TRY(const auto bytes, cursor.slice_checked_section(sizes.timeseries, "timeseries"));
    TARNEL_TRY(graph.timeseries, decode_data_section(bytes, decode_timeseries_compact));
  }
  if (sizes.secondary_labels != 0) {
    TARNEL_TRY(const auto bytes,
               cursor.slice_checked_section(sizes.secondary_labels, "secondary_labels"));
    // This section is bounded by the caller's limit, not by the payload limit the other sections
    // use.
    TARNEL_TRY(const auto payload,
               codec::decode_zstd_section(bytes, output_limit, secondary_labels_head));
    // Another magic or version is not ours to read here: the section is ignored.
    TARNEL_TRY_VOID(decode_secondary_labels(payload.buffer.bytes(), graph));
  }
  if (sizes.vector_index != 0) {
    // A failed slice still ends the load, even for an index; only a bad payload inside it is
    // forgiven.
    TARNEL_TRY(const auto bytes, cursor.slice_checked_section(sizes.vector_index, "vector_index"));
    if (auto payload = decode_index_section(bytes, vector_index_section_head)) {
      // Works on the embedding stores, so it has to come after the embeddings step that replaces
      // them.
      load_vector_index_section(payload->buffer.bytes(), graph.embedding_stores);
    }
  }
  if (sizes.text_index != 0) {
    TARNEL_TRY(const auto bytes, cursor.slice_checked_section(sizes.text_index, "text_index"));
    if (auto payload = decode_index_section(bytes, text_index_section_head)) {
      load_text_index_section(payload->buffer.bytes(), graph, text_index_skip);
    }
  }
  return {};
}

}  // namespace tarnel::engine
