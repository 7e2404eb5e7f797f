/*
 * Reads the three data sidecars of a graph folder and turns a failure in any of them into one
 * error that names the file. load_disk_sidecars checks for each file and calls its loader.
 * Embeddings and time series go through read_framed_sidecar and then a payload decoder, and come
 * back by value; secondary labels are decompressed as a plain section and decoded straight into
 * the graph. The graph is therefore changed only by the last step.
 */
#include "engine/graph/io/directory/disk_sidecars.h"

#include <string>

#include <fmt/format.h>

#include "engine/base/codec/compact_head.h"
#include "engine/base/codec/payload_frame.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/directory/directory_layout.h"
#include "engine/graph/io/secondary_labels.h"

namespace tarnel::engine {
namespace {

// Only a view: the string passed in must outlive the span, which is why callers hold the
// compressed bytes in a local variable until decompression is done.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Result<EmbeddingStores, IoError> load_embeddings(const std::filesystem::path& path) {
  // The same decoder is used twice: inside the head check, to judge during decompression whether
  // the output so far already settles the result, and below on the finished payload to produce the
  // stores.
  TARNEL_TRY(const auto bytes,
             read_framed_sidecar(path, codec::framed_payload_head(decode_embeddings_compact)));
  TARNEL_TRY(EmbeddingStores stores,
             codec::decode_disk_sidecar(bytes.payload(), decode_embeddings_compact));
  // The cardinality check runs only when there is at least one store; a file that decodes to no
  // stores is accepted as it is.
  if (!stores.empty()) TARNEL_TRY_VOID(check_embedding_cardinality(stores));
  return stores;
}

Result<TimeseriesStore, IoError> load_timeseries(const std::filesystem::path& path) {
  TARNEL_TRY(const auto bytes,
             read_framed_sidecar(path, codec::framed_payload_head(decode_timeseries_compact)));
  return codec::decode_disk_sidecar(bytes.payload(), decode_timeseries_compact);
}

Status<IoError> load_secondary_labels(const std::filesystem::path& path, DirGraph& graph) {
  TARNEL_TRY(const std::string compressed, read_disk_file(path));
  TARNEL_TRY(const auto payload,
             codec::decode_zstd_section(as_bytes(compressed), codec::kSectionOutputLimit,
                                        secondary_labels_head));
  TARNEL_TRY(const SecondaryLabelsPayload seen,
             decode_secondary_labels(payload.buffer.bytes(), graph));
  // An unknown header is reported by the decoder as a value, not as an error. It has to be turned
  // into a failure here, or the load would go on without the labels although their file is
  // present.
  if (seen == SecondaryLabelsPayload::NotRecognised) {
    return std::unexpected(IoError::invalid_data(
        fmt::format("{} decompressed but its header is unrecognised", kSecondaryLabelsSidecar)));
  }
  return {};
}

}  // namespace

IoError corrupt_sidecar_error(std::string_view file, std::string_view cause) {
  return IoError::invalid_data(fmt::format(
      "disk graph sidecar '{}' exists but is corrupt ({}); refusing to load the graph with this "
      "data silently missing. Restore '{}' from a backup, rebuild the graph, or delete the file "
      "to load without it.",
      file, cause, file));
}

Result<codec::DecompressedBytes, IoError> decode_framed_sidecar(
    std::span<const std::uint8_t> compressed, const codec::HeadCheck& payload_head) {
  static const std::string_view magic(
      reinterpret_cast<const char*>(codec::kDiskSidecarMagic.data()),
      codec::kDiskSidecarMagic.size());
  return codec::decode_zstd_payload(compressed, codec::kDiskSidecarCap,
                                    codec::magic_head(magic, payload_head));
}

Result<codec::DecompressedBytes, IoError> read_framed_sidecar(
    const std::filesystem::path& path, const codec::HeadCheck& payload_head) {
  TARNEL_TRY(const std::string compressed, read_disk_file(path));
  return decode_framed_sidecar(as_bytes(compressed), payload_head);
}

Result<DiskDataSidecars, IoError> load_disk_sidecars(const std::filesystem::path& root,
                                                     DirGraph& graph) {
  DiskDataSidecars out;
  if (const auto path = root / kEmbeddingsSidecar; disk_file_exists(path)) {
    auto stores = load_embeddings(path);
    // Only the message of the inner error is kept. The kind becomes InvalidData, so a plain read
    // failure, such as a refused permission, also reaches the caller as a corrupt sidecar with the
    // system's text as the cause.
    if (!stores)
      return std::unexpected(corrupt_sidecar_error(kEmbeddingsSidecar, stores.error().message));
    out.embeddings = std::move(*stores);
  }
  if (const auto path = root / kTimeseriesSidecar; disk_file_exists(path)) {
    auto series = load_timeseries(path);
    if (!series)
      return std::unexpected(corrupt_sidecar_error(kTimeseriesSidecar, series.error().message));
    out.timeseries = std::move(*series);
  }
  if (const auto path = root / kSecondaryLabelsSidecar; disk_file_exists(path)) {
    // A failure here also discards the embeddings and time series already decoded into `out`,
    // since the error is returned in their place.
    if (auto loaded = load_secondary_labels(path, graph); !loaded) {
      return std::unexpected(
          corrupt_sidecar_error(kSecondaryLabelsSidecar, loaded.error().message));
    }
  }
  return out;
}

}  // namespace tarnel::engine
