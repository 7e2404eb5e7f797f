#include "engine/graph/io/container/container_loader.h"

#include <fmt/format.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/codec/codec_error.h"
#include "engine/base/codec/crc32.h"
#include "engine/base/codec/payload_frame.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/apply_metadata.h"
#include "engine/graph/io/container/column_sections.h"
#include "engine/graph/io/container/container_header.h"
#include "engine/graph/io/container/map_columns.h"
#include "engine/graph/io/container/payload_inflow.h"
#include "engine/graph/io/container/section_access.h"
#include "engine/graph/io/container/topology_section.h"
#include "engine/graph/io/container/trailing_sections.h"
#include "engine/graph/io/index_rebuild.h"
#include "engine/graph/io/load_arena.h"
#include "engine/graph/io/load_memory.h"
#include "engine/graph/io/storage_mode_switch.h"
#include "engine/graph/records/file_metadata.h"

namespace tarnel::engine {
namespace {

std::uint32_t read_le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Records a task of the side-by-side topology decode takes: enough that a run's start-up (its
// name memo and scratch interner) is nothing against its records, few enough that a million-edge
// graph has runs for every worker.
constexpr std::size_t kTopologyRunRecords = std::size_t{1} << 16;
// Nodes a run of the side-by-side decode takes: a node carries its id, title and property map,
// the work of many edge slots, so a graph of tens of thousands of nodes still decodes them on
// every worker.
constexpr std::size_t kTopologyNodeRunRecords = std::size_t{1} << 13;

// A topology whose payload is at least this large decodes while it decompresses; a smaller one
// decompresses whole first, as following the stream pays only over many runs.
constexpr std::uint64_t kStreamedTopologyBytes = std::uint64_t{8} << 20;

constexpr std::string_view kTopologyOutOfMemory = "out of memory while decoding the graph topology";

constexpr std::string_view kDiskModeInFile =
    "portable .trn metadata records storage mode 'disk', but a disk-mode graph is a directory, "
    "never a portable file. Refusing to load it as one — open the disk graph's directory "
    "instead, or rebuild the file from its source.";

// Node slots a task of the type index takes.
constexpr std::uint32_t kTypeIndexChunk = std::uint32_t{1} << 16;

// Each type's live nodes among slots [begin, end) in ascending order, the types in the order met.
std::vector<std::pair<std::uint64_t, std::vector<std::uint32_t>>> type_lists_of(
    const StableGraph& slots, std::uint32_t begin, std::uint32_t end) {
  std::vector<std::pair<std::uint64_t, std::vector<std::uint32_t>>> lists;
  std::unordered_map<std::uint64_t, std::size_t> list_of;
  // Nodes of one type often come in runs: the last type's list is kept at hand.
  std::uint64_t last_type = 0;
  std::vector<std::uint32_t>* last_list = nullptr;
  for (std::uint32_t n = begin; n < end; ++n) {
    const NodeRecord* record = slots.node_weight(n);
    if (record == nullptr) continue;
    if (last_list == nullptr || record->node_type.value() != last_type) {
      last_type = record->node_type.value();
      const auto [at, added] = list_of.try_emplace(last_type, lists.size());
      if (added) lists.emplace_back(last_type, std::vector<std::uint32_t>{});
      last_list = &lists[at->second].second;
    }
    last_list->push_back(n);
  }
  return lists;
}

// The type index of a freshly decoded slot graph: each type's live nodes in ascending order,
// gathered a range of slots a task on the load arena and joined in slot order.
Result<TypeIndex, IoError> type_index_of(const StableGraph& slots, const StringInterner& names) {
  const std::uint32_t bound = slots.node_bound();
  const std::size_t chunks = (std::size_t{bound} + kTypeIndexChunk - 1) / kTypeIndexChunk;
  std::vector<std::vector<std::pair<std::uint64_t, std::vector<std::uint32_t>>>> parts(chunks);
  load_arena().execute([&] {
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
      const auto begin = static_cast<std::uint32_t>(c * kTypeIndexChunk);
      parts[c] = type_lists_of(slots, begin, std::min(bound, begin + kTypeIndexChunk));
    });
  });
  std::map<std::uint64_t, std::vector<std::uint32_t>> by_type;
  for (auto& part : parts) {
    for (auto& [key, nodes] : part) {
      std::vector<std::uint32_t>& all = by_type[key];
      if (all.empty()) {
        all = std::move(nodes);
      } else {
        all.insert(all.end(), nodes.begin(), nodes.end());
      }
    }
    part = {};
  }
  TypeIndex index;
  for (auto& [key, nodes] : by_type) {
    auto name = names.resolve(InternedKey(key));
    if (!name) return std::unexpected(IoError::invalid_data(fmt_engine_error(name.error())));
    index.live[std::string(*name)].push_back(
        std::make_shared<const std::vector<std::uint32_t>>(std::move(nodes)));
  }
  return index;
}

// The node types that have a column section: a load that succeeds gives each of them a store
// with a row for every node of the type and points those nodes at their rows, with placeholder
// ids and titles, so the topology decoder need not keep their own.
std::vector<InternedKey> column_types_of(
    const std::vector<records::PortableColumnSection>& sections) {
  std::vector<InternedKey> types;
  for (const auto& section : sections) {
    const InternedKey key = InternedKey::of(section.type_name);
    if (std::find(types.begin(), types.end(), key) == types.end()) types.push_back(key);
  }
  return types;
}

// The topology decoded side by side while its payload decompresses on a thread of its own, straight
// into one buffer whose read pages go back as the runs before them are decoded. None when the
// section is not one zstd frame recording a large enough payload within the payload limit, or
// when anything fails: the decode below then meets the section's outcome from the start, with
// nothing interned and this payload gone. `spent` is called once the payload is decoded and
// freed, before the slots are linked.
std::optional<StableGraph> decode_topology_streamed(std::span<const std::uint8_t> compressed,
                                                    StringInterner& names,
                                                    std::span<const InternedKey> column_types,
                                                    const std::function<void()>& spent) {
  const auto streamed =
      StreamedPayload::start(compressed, kStreamedTopologyBytes, codec::kPayloadLimit);
  if (!streamed) return std::nullopt;
  ActiveInternerScope scope(names);
  SideBySideTopology side = decode_topology_inflow(
      streamed->inflow(), column_types, kTopologyRunRecords,
      [&] {
        streamed->drop();
        spent();
      },
      kTopologyNodeRunRecords);
  if (!side.graph) return std::nullopt;
  return std::move(*side.graph);
}

// The topology section's recorded digest, checked on the load arena while the section decodes.
// A mismatch is the load's outcome whatever the decode made of the bytes.
class TopologyDigestCheck {
 public:
  TopologyDigestCheck(std::span<const std::uint8_t> section, std::optional<std::uint32_t> recorded)
      : section_(section), recorded_(recorded) {
    if (!recorded_) return;
    load_arena().execute([&] { group_.run([this] { computed_ = codec::crc32_ieee(section_); }); });
    running_ = true;
  }
  ~TopologyDigestCheck() { wait(); }
  TopologyDigestCheck(const TopologyDigestCheck&) = delete;
  TopologyDigestCheck& operator=(const TopologyDigestCheck&) = delete;

  Status<IoError> result() {
    wait();
    if (recorded_ && computed_ != *recorded_) {
      return std::unexpected(section_digest_mismatch_error("topology", *recorded_, computed_));
    }
    return {};
  }

 private:
  void wait() {
    if (!running_) return;
    load_arena().execute([&] { group_.wait(); });
    running_ = false;
  }

  std::span<const std::uint8_t> section_;
  std::optional<std::uint32_t> recorded_;
  std::uint32_t computed_ = 0;
  tbb::task_group group_;
  bool running_ = false;
};

// The topology section decoded; `spent` is called once its payload is gone, when the decode gets
// that far.
Result<StableGraph, IoError> decode_topology(std::span<const std::uint8_t> compressed,
                                             std::optional<std::uint32_t> digest,
                                             StringInterner& names,
                                             std::span<const InternedKey> column_types,
                                             const std::function<void()>& spent) {
  TopologyDigestCheck digest_check(compressed, digest);
  std::optional<StableGraph> streamed;
  try {
    streamed = decode_topology_streamed(compressed, names, column_types, spent);
  } catch (const std::bad_alloc&) {
    TARNEL_TRY_VOID(digest_check.result());
    return std::unexpected(IoError::out_of_memory(std::string(kTopologyOutOfMemory)));
  }
  TARNEL_TRY_VOID(digest_check.result());
  if (streamed) return std::move(*streamed);
  TARNEL_TRY(auto payload,
             codec::decode_zstd_payload(compressed, codec::kPayloadLimit, topology_head()));
  ActiveInternerScope scope(names);
  // The slots take several times the bytes of their encoding (a vacant edge slot is one byte),
  // so a small section can ask for more memory than the host has: that is this file's refusal,
  // not the host process's end.
  try {
    // The payload is dropped once decoded, its read pages given back to the system while the
    // slots fill, so the two are never held whole at once. It decodes side by side when it is
    // large enough; a payload that does not is decoded on this thread alone, which meets its
    // fault in stream order, from a fresh decompression when read pages are gone.
    const TopologyDecodeHints hints{column_types, payload.payload().kept};
    bool spent = false;
    auto decoded = codec::decode_section_payload(
        payload.payload(), [&](codec::CompactReader& reader) -> codec::CompactResult<StableGraph> {
          SideBySideTopology side = decode_topology_side_by_side(reader, hints, kTopologyRunRecords,
                                                                 kTopologyNodeRunRecords);
          if (side.graph) return std::move(*side.graph);
          spent = side.spent;
          if (!spent) return decode_topology_compact(reader, hints);
          return codec::compact_error(codec::CompactDecodeErrorKind::Custom);
        });
    if (decoded || !spent) return decoded;
    payload = codec::DecompressedBytes{};
    TARNEL_TRY(auto again,
               codec::decode_zstd_payload(compressed, codec::kPayloadLimit, topology_head()));
    const TopologyDecodeHints again_hints{column_types, again.payload().kept};
    return codec::decode_section_payload(again.payload(), [&](codec::CompactReader& reader) {
      return decode_topology_compact(reader, again_hints);
    });
  } catch (const std::bad_alloc&) {
    return std::unexpected(IoError::out_of_memory(std::string(kTopologyOutOfMemory)));
  }
}

}  // namespace

Result<std::shared_ptr<DirGraph>, IoError> load_portable_graph(std::span<const std::uint8_t> bytes,
                                                               std::string_view label,
                                                               const LoadOptions& options) {
  const auto invalid = [](std::string text) {
    return std::unexpected(IoError::invalid_data(text));
  };
  if (bytes.size() < kContainerHeaderSize) {
    return invalid(fmt::format("{} file is truncated — header incomplete", label));
  }
  if (bytes[4] != codec::kCodecVersionTag) {
    return invalid(fmt::format("{} header has an invalid codec tag: {}", label,
                               codec::CodecError::unknown_codec_version(bytes[4]).message()));
  }
  const std::uint32_t core_version = read_le32(bytes, 5);
  const std::uint32_t metadata_length = read_le32(bytes, 9);
  if (metadata_length > kMaxContainerMetadataBytes) {
    return invalid(fmt::format("{} metadata is {} bytes; limit is {}", label, metadata_length,
                               kMaxContainerMetadataBytes));
  }
  if (core_version > kMaxCoreDataVersion) {
    return invalid(fmt::format(
        "File uses core data version {} but this library only supports up to version {}. Please "
        "upgrade tarnel.",
        core_version, kMaxCoreDataVersion));
  }
  const std::uint64_t metadata_end = kContainerHeaderSize + std::uint64_t{metadata_length};
  if (metadata_end > bytes.size()) {
    return invalid(fmt::format("{} file is truncated — metadata incomplete", label));
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data() + kContainerHeaderSize),
                              metadata_length);
  auto parsed = records::parse_file_metadata_json(text);
  if (!parsed) {
    return invalid(fmt::format("failed to parse {} metadata: {}", label, parsed.error().text()));
  }
  records::FileMetadata metadata = std::move(*parsed);
  if (metadata.column_sections.size() > kMaxColumnSections) {
    return invalid(fmt::format("{} metadata declares too many column sections", label));
  }
  SectionCursor cursor(
      bytes, metadata_end,
      SectionDigests(metadata.section_digests.begin(), metadata.section_digests.end()));
  if (options.max_load_bytes) {
    TARNEL_TRY_VOID(
        check_load_memory(metadata, *options.max_load_bytes, options.defer_index_rebuild));
  }
  TARNEL_TRY(const StorageMode file_mode, file_storage_mode(metadata));
  if (file_mode == StorageMode::Disk) return invalid(std::string(kDiskModeInFile));
  if (options.storage_mode == StorageMode::Disk) {
    return std::unexpected(IoError::invalid_input(disk_in_place_refusal(file_mode)));
  }
  const StorageMode effective_mode = options.storage_mode.value_or(file_mode);

  // The topology's digest is checked while it decodes.
  TARNEL_TRY(const auto topology,
             cursor.slice_section(metadata.topology_compressed_size, "topology"));
  // Sections whose size nothing declares count against the load-memory ceiling when there is one.
  const std::uint64_t section_limit =
      options.max_load_bytes ? std::min(*options.max_load_bytes, codec::kSectionOutputLimit)
                             : codec::kSectionOutputLimit;
  StringInterner names;
  // The column sections decompress on the load arena while this thread links and indexes the
  // topology. They start once the topology's payload is gone, which its decode holds whole.
  std::optional<ColumnPrefetch> column_prefetch;
  const auto prefetch_columns = [&] {
    if (!column_prefetch) column_prefetch.emplace(cursor, metadata.column_sections, section_limit);
  };
  TARNEL_TRY(StableGraph slots,
             decode_topology(topology, cursor.recorded_digest("topology"), names,
                             column_types_of(metadata.column_sections), prefetch_columns));
  prefetch_columns();
  TARNEL_TRY(TypeIndex type_index, type_index_of(slots, names));

  // The loader's graph: an empty library version and format version 0 until the metadata says.
  auto graph = std::make_shared<DirGraph>(
      GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots))), std::string(), 0);
  graph->interner = std::move(names);
  graph->type_index = std::move(type_index);
  const std::vector<records::PortableColumnSection> column_sections =
      std::move(metadata.column_sections);
  const TrailingSectionSizes sizes{
      metadata.embeddings_compressed_size, metadata.timeseries_compressed_size,
      metadata.secondary_labels_compressed_size, metadata.vector_index_compressed_size,
      metadata.text_index_compressed_size};
  if (auto applied = apply_file_metadata(std::move(metadata), *graph, true); !applied) {
    return std::unexpected(IoError::invalid_data(fmt_engine_error(applied.error())));
  }
  fill_connection_type_keys(*graph);

  TARNEL_TRY_VOID(load_portable_column_sections(*graph, cursor, column_sections, section_limit,
                                                &*column_prefetch));
  columnarise_map_nodes(*graph);

  normalize_index_key_lists(*graph);
  if (!options.defer_index_rebuild && graph->indexes.index_rebuild_pending) {
    graph->indexes.index_rebuild_pending = false;
    if (auto built = rebuild_indexes(*graph); !built) {
      return std::unexpected(IoError::invalid_data(fmt_engine_error(built.error())));
    }
  }

  TARNEL_TRY_VOID(
      load_portable_sidecar_sections(core_version, *graph, cursor, sizes, {}, section_limit));
  if (auto switched = set_storage_mode(*graph, effective_mode); !switched) {
    return std::unexpected(IoError::other(std::move(switched).error()));
  }
  return graph;
}

}  // namespace tarnel::engine
