/*
 * Opens a disk graph directory and reads edge properties from it on demand. The JSON metadata
 * comes first, since its counts size the adjacency arrays and the property store; the overflow
 * maps and the segment manifest follow. A failure in any phase but the manifest ends the open and
 * removes the scratch directory. Once open, property entries stay encoded in the mapped heap and
 * are decoded per read, with a small per-thread memory of the last entry shared by the two reads
 * by key.
 */
#include "engine/graph/storage/disk/open_disk_graph.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/codec/codec_error.h"
#include "engine/base/codec/compact_head.h"
#include "engine/base/codec/compact_reader.h"
#include "engine/base/codec/payload_frame.h"
#include "engine/base/read_file.h"
#include "engine/base/temp_dir.h"
#include "engine/datatypes/interned_compact.h"
#include "engine/datatypes/value_compact.h"
#include "engine/graph/storage/disk/disk_open_checks.h"
#include "engine/graph/storage/disk/load_disk_csr.h"

namespace tarnel::engine {
namespace {

// Reserved ahead while decoding overflow maps, whatever the stored counts claim.
constexpr std::size_t kOverflowEntryReserve = 32'768;
// One budget for all the lists of a map together, whereas the entry figure above limits the map's
// own table.
constexpr std::size_t kOverflowPairReserve = 131'072;

// Times one opening phase when the switch is present; prints only when the phase completes.
class PhaseTimer {
 public:
  // Only the variable's presence counts, so a value of 0 turns timing on too. The name is kept as
  // a pointer and must outlive the timer, as the string literals used here do.
  explicit PhaseTimer(const char* name)
      : name_(name), enabled_(std::getenv("TARNEL_LOAD_TIMING") != nullptr) {
    if (enabled_) start_ = std::chrono::steady_clock::now();
  }
  void done() const {
    if (!enabled_) return;
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    // Nanoseconds to seconds to milliseconds: 2,500,000 ns gives 2.5.
    const double ms =
        std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1e9 * 1000.0;
    const std::string line = fmt::format("[TIMING] stage={} dur_ms={:.1f}\n", name_, ms);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }

 private:
  const char* name_;
  bool enabled_;
  std::chrono::steady_clock::time_point start_;
};

// The error_code overload reports failure without throwing; a path that cannot be examined counts
// as absent.
bool exists_quietly(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !ec;
}

IoError codec_io_error(const codec::CodecError& e) { return IoError::other(e.message()); }

// Reads one direction: a node count, then for each node its u32 index, a pair count and that many
// (peer, edge) pairs of u32.
codec::CompactResult<U32Map<std::vector<CsrEntry>>> decode_one_map(codec::CompactReader& reader) {
  TARNEL_TRY(const std::uint64_t count, reader.read_count());
  U32Map<std::vector<CsrEntry>> map;
  map.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, kOverflowEntryReserve)));
  std::size_t pair_budget = kOverflowPairReserve;
  for (std::uint64_t i = 0; i < count; ++i) {
    TARNEL_TRY(const std::uint32_t node, reader.read_u32());
    TARNEL_TRY(const std::uint64_t pairs, reader.read_count());
    std::vector<CsrEntry> list;
    // Lists claiming 100,000 and then 50,000 pairs reserve 100,000 and 31,072, and later ones
    // reserve nothing and grow as pairs arrive. Since a reservation is at most what is left, the
    // budget cannot drop below zero.
    const auto reserve = static_cast<std::size_t>(std::min<std::uint64_t>(pairs, pair_budget));
    list.reserve(reserve);
    pair_budget -= reserve;
    for (std::uint64_t j = 0; j < pairs; ++j) {
      TARNEL_TRY(const std::uint32_t peer, reader.read_u32());
      TARNEL_TRY(const std::uint32_t edge, reader.read_u32());
      list.push_back(CsrEntry{peer, edge});
    }
    map.insert_or_assign(node, std::move(list));  // a repeated node keeps its later list
  }
  return map;
}

// The order is part of the stored form: both maps have the same shape, so swapping the two reads
// would exchange the directions without a decoding error.
codec::CompactResult<OverflowAdjacency> decode_both_maps(codec::CompactReader& reader) {
  OverflowAdjacency adjacency;
  TARNEL_TRY(adjacency.out, decode_one_map(reader));
  TARNEL_TRY(adjacency.in, decode_one_map(reader));
  return adjacency;
}

// The two maps from `payload`, the kept head of a payload of `length` bytes.
Result<OverflowAdjacency, IoError> decode_overflow_head(std::span<const std::uint8_t> payload,
                                                        std::uint64_t length) {
  auto adjacency = codec::decode_exact(payload, decode_both_maps, length);
  if (!adjacency) return std::unexpected(codec_io_error(adjacency.error()));
  return std::move(*adjacency);
}

}  // namespace

// An edge's entry lies between its own offset and the next, so n offsets serve n - 1 edges.
// Offsets 0, 5, 5, 9 give edge 0 bytes 0 to 5, edge 1 an empty span, edge 2 bytes 5 to 9 and edge
// 3 none. None also stands for offsets that do not fit the heap, so callers can tell it from an
// edge without properties.
std::optional<std::span<const std::uint8_t>> MappedEdgeProperties::bytes(std::uint32_t edge) const {
  const std::uint64_t len = offsets_.size();
  // Widened before adding, because the largest u32 edge plus 1 would otherwise wrap to 0 and pass
  // the test.
  if (std::uint64_t{edge} + 1 >= len) return std::nullopt;
  const std::uint64_t b = offsets_.get(edge);
  const std::uint64_t c = offsets_.get(std::uint64_t{edge} + 1);
  if (b == c) return std::span<const std::uint8_t>{};
  const auto heap = heap_.as_slice();
  // Descending offsets must be refused before the subtraction below, which would wrap to a huge
  // length.
  if (b > c || c > heap.size()) return std::nullopt;
  return heap.subspan(static_cast<std::size_t>(b), static_cast<std::size_t>(c - b));
}

// Decodes the whole entry or gives none: one unreadable key or value discards the pairs already
// read. Repeated keys all stay in the list, in stored order.
std::optional<PropertyList> MappedEdgeProperties::lookup(std::uint32_t edge) const {
  auto slice = bytes(edge);
  if (!slice || slice->empty()) return std::nullopt;
  codec::CompactReader reader(*slice);
  auto count = reader.read_count();
  if (!count) return std::nullopt;
  PropertyList list;
  list.reserve(codec::sequence_reservation(*count, reader.remaining(), 4096));
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto key = decode_interned_key_compact(reader);
    if (!key) return std::nullopt;
    auto value = decode_value_compact(reader);
    if (!value) return std::nullopt;
    list.emplace_back(*key, std::move(*value));
  }
  if (list.empty()) return std::nullopt;
  return list;
}

namespace {

// The last entry this thread read by key. A walk meets the same few entries over and over (most
// relationships of a type carry equal properties), so an entry of the same store with the same
// bytes, asked for the same key, answers as its first read did without being decoded again.
struct LastEdgeEntryRead {
  // Compared but never dereferenced, so it may outlast the store it points to. Null matches no
  // store, which makes a thread's first read a miss.
  const void* store = nullptr;
  InternedKey key;
  // A copy, so that the comparison does not depend on an earlier mapping still being there.
  std::vector<std::uint8_t> bytes;
  // None is remembered as well, so asking again for a key the entry lacks is also answered without
  // decoding.
  std::optional<Value> found;
};

// Entries longer than this are not remembered (copying them would cost more than it saves).
constexpr std::size_t kRememberedEntryBytes = 256;

// One record per thread needs no lock. All stores read by the thread share it, so alternating
// between two stores misses each time.
thread_local LastEdgeEntryRead t_last_edge_entry_read;

// The value of the thread's last borrowed read of an entry too long to remember.
thread_local std::optional<Value> t_long_edge_entry_value;

}  // namespace

// The pointer leads into this thread's own storage and the caller must not keep it. For a
// remembered entry it holds until a later read by key, through this method or find, replaces the
// record; for a long entry, until the next long borrowed read on the thread.
const Value* MappedEdgeProperties::find_borrowed(std::uint32_t edge, InternedKey key) const {
  auto slice = bytes(edge);
  if (!slice || slice->empty()) return nullptr;
  LastEdgeEntryRead& last = t_last_edge_entry_read;
  // Long entries use a slot of their own, leaving the remembered entry and pointers into it
  // untouched.
  if (slice->size() > kRememberedEntryBytes) {
    t_long_edge_entry_value = decode_entry_value(*slice, key);
    return t_long_edge_entry_value ? &*t_long_edge_entry_value : nullptr;
  }
  // The edge number is not compared: if edges 7 and 9 hold equal bytes, reading 9 after 7 for the
  // same key reuses the value. The cheap store and key tests run before the byte comparison.
  if (last.store != this || last.key != key ||
      !std::equal(slice->begin(), slice->end(), last.bytes.begin(), last.bytes.end())) {
    last.found = decode_entry_value(*slice, key);
    last.store = this;
    last.key = key;
    last.bytes.assign(slice->begin(), slice->end());
  }
  return last.found ? &*last.found : nullptr;
}

// Returns a copy, which later reads cannot change. A miss on a short entry still overwrites the
// record that find_borrowed hands out pointers into.
std::optional<Value> MappedEdgeProperties::find(std::uint32_t edge, InternedKey key) const {
  auto slice = bytes(edge);
  if (!slice || slice->empty()) return std::nullopt;
  LastEdgeEntryRead& last = t_last_edge_entry_read;
  const bool rememberable = slice->size() <= kRememberedEntryBytes;
  if (rememberable && last.store == this && last.key == key &&
      std::equal(slice->begin(), slice->end(), last.bytes.begin(), last.bytes.end())) {
    return last.found;
  }
  std::optional<Value> found = decode_entry_value(*slice, key);
  if (rememberable) {
    last.store = this;
    last.key = key;
    last.bytes.assign(slice->begin(), slice->end());
    last.found = found;
  }
  return found;
}

// Walks every pair even after a match, so a damaged tail gives none here just as it does in
// lookup. The first of several equal keys wins: for a=1, b=2, a=3, asking for a gives 1, and if
// the last pair is cut short it gives none.
std::optional<Value> MappedEdgeProperties::decode_entry_value(std::span<const std::uint8_t> entry,
                                                              InternedKey key) {
  codec::CompactReader reader(entry);
  auto count = reader.read_count();
  if (!count) return std::nullopt;
  std::optional<Value> found;
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto name = decode_interned_key_compact(reader);
    if (!name) return std::nullopt;
    auto value = decode_value_compact(reader);
    if (!value) return std::nullopt;
    if (!found && *name == key) found = std::move(*value);
  }
  return found;
}

std::optional<std::span<const std::uint8_t>> edge_property_bytes(const MappedEdgeProperties& store,
                                                                 std::uint32_t edge) {
  return store.bytes(edge);
}

// Orders by key bytes, then key length, then id, and accepts equality. ("ab", 9) is at most
// ("abc", 1) because the shorter key sorts first; ("ab", 5) is at most itself; ("b", 0) is not at
// most ("ab", 9). memcmp compares unsigned bytes, so non-ASCII UTF-8 sorts after ASCII.
bool key_id_pair_at_most(std::string_view probe_key, std::uint32_t probe_id,
                         std::string_view entry_key, std::uint32_t entry_id) {
  const std::size_t n = std::min(probe_key.size(), entry_key.size());
  // An empty view may hold a null pointer, which memcmp must not be given even for zero bytes.
  const int c = n == 0 ? 0 : std::memcmp(probe_key.data(), entry_key.data(), n);
  if (c != 0) return c < 0;
  if (probe_key.size() != entry_key.size()) return probe_key.size() < entry_key.size();
  return probe_id <= entry_id;
}

IoError column_meta_json_error(std::string_view path, json::DecodeError cause) {
  return IoError::invalid_data(
      fmt::format("disk graph column metadata '{}' is not valid JSON: {}", path, cause.text()));
}

Result<OverflowAdjacency, IoError> decode_overflow_adjacency(
    std::span<const std::uint8_t> payload) {
  return decode_overflow_head(payload, payload.size());
}

// Built from the same decoder that later reads the maps, so both agree on where the maps end.
codec::HeadCheck overflow_adjacency_head() { return codec::compact_head(decode_both_maps); }

namespace {

Result<OverflowAdjacency, IoError> read_overflow_file(const std::filesystem::path& path) {
  TARNEL_TRY(const std::string compressed, read_whole_file(path));
  const std::span<const std::uint8_t> input(
      reinterpret_cast<const std::uint8_t*>(compressed.data()), compressed.size());
  // Output past 2^31 bytes, or past a head that settles the maps, is counted, not kept, so the
  // refusal names the exact length.
  auto decompressed =
      codec::decode_zstd_payload(input, codec::kPayloadLimit, overflow_adjacency_head());
  if (!decompressed) return std::unexpected(IoError::other(decompressed.error().message));
  // Tested on the counted length before decoding, since the kept buffer can be shorter than the
  // payload.
  if (decompressed->length > codec::kPayloadLimit) {
    return std::unexpected(codec_io_error(
        codec::CodecError::payload_too_large(decompressed->length, codec::kPayloadLimit)));
  }
  return decode_overflow_head(decompressed->buffer.bytes(), decompressed->length);
}

// A null pointer is a success here and means that the graph has no stored edge properties. Once
// the offsets file is in use, a heap that cannot be mapped is an error.
Result<std::shared_ptr<const MappedEdgeProperties>, IoError> open_edge_properties(
    const std::filesystem::path& dir, const EdgePropertyStoreMeta& meta) {
  const auto offsets_path = dir / "edge_prop_offsets.bin";
  if (meta.offsets_len == 0 || !exists_quietly(offsets_path)) return nullptr;
  TARNEL_TRY(auto offsets, MmapOrVec<std::uint64_t>::open(offsets_path.string(), meta.offsets_len));
  TARNEL_TRY(auto heap, MmapBytes::map_file((dir / "edge_prop_heap.bin").string(), meta.heap_len));
  return std::make_shared<const MappedEdgeProperties>(std::move(offsets), std::move(heap));
}

}  // namespace

Result<OpenedDiskGraph, IoError> open_disk_graph(const std::filesystem::path& dir) {
  PhaseTimer meta_phase("dg.meta_parse");
  TARNEL_TRY(const std::string meta_text, read_whole_file(dir / "disk_graph_meta.json"));
  TARNEL_TRY(const DiskGraphMeta meta, parse_disk_graph_meta(meta_text));
  // Property formats below 2 are refused here as legacy; a format of 3 passes and is refused as
  // unsupported in the property phase.
  if (meta.serde_codec_version != 2 || meta.edge_properties_format < 2) {
    return std::unexpected(codec::legacy_persistence_error("disk graph snapshot"));
  }
  meta_phase.done();

  // Decompressed array copies go to a private scratch directory, never into the graph's folder.
  const auto cache_dir = temp_root() / private_dir_name(kSpillPrefix);

  PhaseTimer csr_phase("dg.segment_csr");
  DiskCsrCounts counts;
  counts.node_slots_len = meta.node_slots_len;
  counts.out_offsets_len = meta.out_offsets_len;
  counts.out_edges_len = meta.out_edges_len;
  counts.in_offsets_len = meta.in_offsets_len;
  counts.in_edges_len = meta.in_edges_len;
  counts.edge_endpoints_len = meta.edge_endpoints_len;
  counts.next_edge_idx = meta.next_edge_idx;
  counts.csr_layout_version = meta.csr_layout_version;
  auto arrays = load_disk_csr(dir, counts, cache_dir);
  // Cleans up directly, because the graph does not hold the scratch path yet.
  if (!arrays) {
    remove_private_dir(cache_dir);
    return std::unexpected(std::move(arrays).error());
  }
  csr_phase.done();

  OpenedDiskGraph opened;
  DiskGraph& g = opened.graph;
  g.arrays = std::move(*arrays);
  // Recorded only if it exists; an empty path tells the fail helper below that there is nothing to
  // remove.
  if (exists_quietly(cache_dir)) g.zst_cache_dir = cache_dir;
  // Later failures must leave through this helper: a plain early return would leave the scratch
  // directory behind.
  auto fail = [&](IoError e) -> Result<OpenedDiskGraph, IoError> {
    if (!g.zst_cache_dir.empty()) remove_private_dir(g.zst_cache_dir);
    return std::unexpected(std::move(e));
  };
  // Inserts act on the free node slots and next_edge_idx: refuse values they could not use safely.
  if (auto counts_ok = check_disk_graph_counts(g.arrays, meta.free_node_slots, meta.next_edge_idx);
      !counts_ok) {
    return fail(std::move(counts_ok).error());
  }

  PhaseTimer props_phase("dg.edge_properties");
  if (meta.edge_properties_format != 2) {
    return fail(IoError::invalid_data(
        fmt::format("unsupported edge property format {}", meta.edge_properties_format)));
  }
  auto stored = open_edge_properties(dir, meta.edge_properties_meta);
  if (!stored) return fail(std::move(stored).error());
  g.edge_properties.stored = std::move(*stored);
  props_phase.done();

  PhaseTimer overflow_phase("dg.overflow_edges");
  const auto overflow_path = dir / "overflow_edges.bin.zst";
  if (exists_quietly(overflow_path)) {
    auto overflow = read_overflow_file(overflow_path);
    if (!overflow) return fail(std::move(overflow).error());
    g.out_overflow = std::move(overflow->out);
    g.in_overflow = std::move(overflow->in);
  }
  overflow_phase.done();

  PhaseTimer manifest_phase("dg.segment_manifest");
  const auto manifest_path = dir / "seg_manifest.json";
  if (exists_quietly(manifest_path)) {
    // The manifest is optional even when present: if it cannot be read or decoded, segments stays
    // unset and the open goes on.
    if (auto text = read_whole_file(manifest_path)) {
      if (auto manifest = json::decode_text<SegmentManifest>(*text)) {
        opened.segments = std::move(manifest->segments);
      }
    }
  }
  manifest_phase.done();

  g.directory = dir;
  g.node_count = meta.node_count;
  g.edge_count = meta.edge_count;
  g.next_edge_idx = meta.next_edge_idx;
  g.csr_sorted_by_type = meta.csr_sorted_by_type;
  g.has_tombstones = meta.has_tombstones;
  g.free_node_slots = meta.free_node_slots;
  g.free_edge_slots = meta.free_edge_slots;
  // Sized from the opened arrays, so it must come after they are moved into the graph.
  g.property_indexes =
      property_index_caches_new(static_cast<std::uint32_t>(g.arrays.node_slots.size()));
  // A recorded bound wins, and 0 is treated as not recorded. With 0, 500 nodes and a manifest
  // listing segments the bound becomes 500; without segments it keeps its default.
  if (meta.sealed_nodes_bound != 0) {
    g.sealed_nodes_bound = meta.sealed_nodes_bound;
  } else if (opened.segments && !opened.segments->empty()) {
    g.sealed_nodes_bound = static_cast<std::uint32_t>(meta.node_count);
  }
  return opened;
}

}  // namespace tarnel::engine
