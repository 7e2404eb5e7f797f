/*
 * Reads the optional sections that close a container and sorts their contents into the graph or
 * the returned sidecars. One cursor is shared by all sections, so they must be sliced in the order
 * written here. A failed slice ends the load for every section, while a decoding failure does so
 * only for the data sections. Secondary labels are written into the graph as they are read, so a
 * later failure can leave them installed.
 */
#include "engine/graph/io/trailing_sections.h"

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/codec/payload_frame.h"
#include "engine/graph/dir_graph.h"
#include "engine/graph/io/secondary_labels.h"
#include "engine/graph/io/section_access.h"
#include "engine/graph/io/vector_index_section.h"

namespace tarnel::engine {
namespace {

// The result type follows the decoder's own value type, which lets one helper serve both
// embeddings and time series. Decompression comes first, and its error returns before the decoder
// runs.
template <class Decode>
auto decode_data_section(std::span<const std::uint8_t> compressed, Decode&& decode)
    -> Result<typename std::invoke_result_t<Decode, codec::CompactReader&>::value_type, IoError> {
  TARNEL_TRY(const auto payload, codec::decode_zstd_payload(compressed));
  return codec::decode_section_payload(payload.payload(), std::forward<Decode>(decode));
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

Result<PortableSidecars, IoError> load_portable_sidecar_sections(
    std::uint32_t core_version, DirGraph& graph, SectionCursor& cursor,
    const TrailingSectionSizes& sizes,
    const std::set<std::pair<std::string, std::string>>& text_index_skip) {
  (void)text_index_skip;  // consulted only when a text index is restored
  PortableSidecars out;
  if (sizes.embeddings != 0) {
    // Tested only when the section is present, so an older container without embeddings still
    // loads. The refusal comes before any of the section's bytes are sliced.
    if (core_version < 3) return std::unexpected(older_embedding_format_error());
    TARNEL_TRY(const auto bytes, cursor.slice_checked_section(sizes.embeddings, "embeddings"));
    TARNEL_TRY(out.embeddings, decode_data_section(bytes, decode_embeddings_compact));
    // Has to run before the vector index section, which is handed these embeddings.
    TARNEL_TRY_VOID(check_embedding_cardinality(out.embeddings));
  }
  if (sizes.timeseries != 0) {
    TARNEL_TRY(const auto bytes, cursor.slice_checked_section(sizes.timeseries, "timeseries"));
    TARNEL_TRY(out.timeseries, decode_data_section(bytes, decode_timeseries_compact));
  }
  if (sizes.secondary_labels != 0) {
    TARNEL_TRY(const auto bytes,
               cursor.slice_checked_section(sizes.secondary_labels, "secondary_labels"));
    TARNEL_TRY(const auto payload, codec::decode_zstd_section(bytes));
    // Another magic or version is not ours to read here: the section is ignored.
    TARNEL_TRY_VOID(decode_secondary_labels(payload.buffer.bytes(), graph));
  }
  // The search indexes are caches: a fault past the bounds and digest checks leaves them out.
  if (sizes.vector_index != 0) {
    TARNEL_TRY(const auto bytes, cursor.slice_checked_section(sizes.vector_index, "vector_index"));
    // The header and the envelope's worth of entries; past that the section is left out anyway.
    if (auto payload = codec::decode_zstd_payload(bytes, codec::kPayloadLimit + 12);
        payload && payload->length == payload->buffer.size()) {
      // Reached only when the full decompressed length equals the bytes kept, so a payload cut at
      // the limit is not read as if it were whole.
      load_vector_index_section(payload->buffer.bytes(), out.embeddings);
    }
  }
  if (sizes.text_index != 0) {
    // The slice itself is dropped. It is taken for its checks, so a section that fails them still
    // fails the load.
    TARNEL_TRY_VOID(cursor.slice_checked_section(sizes.text_index, "text_index"));
  }
  return out;
}

}  // namespace tarnel::engine
