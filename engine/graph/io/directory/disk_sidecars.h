#pragma once
// The data sidecars of a disk-graph directory: `embeddings.bin.zst`, `timeseries.bin.zst` and
// `secondary_labels.bin.zst`.
//
// These files are the only copy of their data, so unlike the fast-load index sidecars they are
// never skipped when damaged: an absent file means the graph has no such data, but a file that is
// present and cannot be read, decompressed, unframed, decoded or checked fails the load with the
// corrupt-sidecar error naming it. The embeddings and time series are zstd-compressed framed
// payloads (payload_frame.h, layouts in sidecar_payloads.h); the secondary labels carry their own
// header (secondary_labels.h) and no frame.

#include <filesystem>
#include <span>
#include <string_view>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/io/sidecar_payloads.h"

namespace tarnel::engine {

struct DirGraph;

inline constexpr std::string_view kEmbeddingsSidecar = "embeddings.bin.zst";
inline constexpr std::string_view kTimeseriesSidecar = "timeseries.bin.zst";
inline constexpr std::string_view kSecondaryLabelsSidecar = "secondary_labels.bin.zst";

// What the framed sidecars held; a store is empty when its file is absent.
struct DiskDataSidecars {
  EmbeddingStores embeddings;
  TimeseriesStore timeseries;
};

// Loads the three files of `root` in the order embeddings, time series, secondary labels. The
// labels are installed into `graph`; the embedding stores (checked, with their norms) and the
// time series are returned for the caller to install. The first failing file ends the load;
// the files after it are not read.
[[nodiscard]] Result<DiskDataSidecars, IoError> load_disk_sidecars(
    const std::filesystem::path& root, DirGraph& graph);

// "disk graph sidecar '{file}' exists but is corrupt ({cause}); refusing to load ...", kind
// InvalidData.
[[nodiscard]] IoError corrupt_sidecar_error(std::string_view file, std::string_view cause);

// Reads a whole zstd-compressed framed sidecar and decompresses it, keeping at most the frame and
// the largest payload (the frame check then refuses anything longer by its exact length). With a
// `payload_head` (`codec::framed_payload_head`), output past a head that settles the payload's
// decoding is counted, not kept.
[[nodiscard]] Result<codec::DecompressedBytes, IoError> read_framed_sidecar(
    const std::filesystem::path& path, const codec::HeadCheck& payload_head = {});
// The same for bytes already read; of a stream that does not open with the frame's magic only the
// first chunk is kept, and handed over for the frame check to refuse.
[[nodiscard]] Result<codec::DecompressedBytes, IoError> decode_framed_sidecar(
    std::span<const std::uint8_t> compressed, const codec::HeadCheck& payload_head = {});

}  // namespace tarnel::engine
