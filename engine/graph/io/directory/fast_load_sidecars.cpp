/*
 * Decodes the fast-load sidecars for the type index, id index and type connectivity from
 * decompressed bytes. The decoders share one pattern: a buffer that is too short or has another
 * magic gives an empty optional, a recognised but inconsistent one gives InvalidData, and
 * otherwise a complete table is returned. Sizes and offsets are checked before the bytes they lead
 * to are read, because the integer readers do no bounds checks. Type keys are turned into names
 * through the interner, so it must be filled before these functions run.
 */
#include "engine/graph/io/directory/fast_load_sidecars.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "engine/base/codec/payload_frame.h"
#include "engine/graph/io/apply_metadata.h"
#include "engine/graph/io/directory/sidecar_files.h"
#include "engine/graph/storage/disk/disk_graph_meta.h"

namespace tarnel::engine {
namespace {

constexpr std::uint64_t kMaxTypeIndexEntries = (std::uint64_t{1} << 62) - 1;
constexpr std::uint64_t kMaxIdIndexKeys = (std::uint64_t{1} << 62) - 1;
constexpr std::uint64_t kIdBlockSizeLimit = std::uint64_t{1} << 61;
constexpr std::uint64_t kGeneralBlobLimit = std::uint64_t{1} << 31;

// Reads a little-endian value byte by byte, so neither alignment nor the host's byte order
// matters: the bytes 01 02 00 00 give 513. The caller must have made sure that four bytes exist at
// `at`.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::uint64_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

std::uint64_t u64_at(std::span<const std::uint8_t> b, std::uint64_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

// The size is compared first, so memcmp never reads past a short buffer.
bool has_magic(std::span<const std::uint8_t> b, std::string_view magic) {
  return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

std::unexpected<IoError> invalid(std::string text) {
  return std::unexpected(IoError::invalid_data(std::move(text)));
}

// The name of an interned key, or none (an empty interner resolves nothing).
std::optional<std::string_view> name_of(const StringInterner& interner, std::uint64_t key) {
  if (interner.size() == 0 || !interner.contains(InternedKey{key})) return std::nullopt;
  auto name = interner.resolve(InternedKey{key});
  if (!name) return std::nullopt;
  return *name;
}

}  // namespace

Result<std::optional<TypeNodeTable>, IoError> load_type_indices_sidecar(
    std::span<const std::uint8_t> bytes, const StringInterner& interner) {
  if (bytes.size() < 24 || !has_magic(bytes, kTypeIndicesMagic))
    return std::optional<TypeNodeTable>();
  if (u32_at(bytes, 8) != 1) return invalid("unsupported type_indices.bin.zst version");
  const std::uint64_t m = u32_at(bytes, 12);
  const std::uint64_t l = u64_at(bytes, 16);
  if (l > kMaxTypeIndexEntries) return invalid("type index node array size overflow");
  // 32 + 16·m cannot overflow (m < 2^32); 4·l < 2^64 since l < 2^62.
  const std::uint64_t head = 32 + 16 * m;
  if (4 * l > UINT64_MAX - head) return invalid("type index total size overflow");
  // The size must match exactly, and this one test covers every read below. For m = 2 and l = 5
  // the keys start at 24, the three offsets at 40 and the nodes at 64, so the buffer must hold 84
  // bytes. It also bounds the reservations, since m and l can be no larger than the bytes present
  // allow.
  if (bytes.size() != head + 4 * l) {
    return invalid("type_indices.bin.zst size does not match header");
  }
  const std::uint64_t keys_at = 24;
  const std::uint64_t offsets_at = 24 + 8 * m;
  const std::uint64_t nodes_at = head;
  if (u64_at(bytes, offsets_at) != 0) return invalid("type index offsets must start at zero");

  TypeNodeTable table;
  table.reserve(static_cast<std::size_t>(m));
  std::uint64_t previous_key = 0;
  std::uint64_t start = 0;
  for (std::uint64_t i = 0; i < m; ++i) {
    const std::uint64_t key = u64_at(bytes, keys_at + 8 * i);
    if (i > 0 && key <= previous_key) return invalid("type index keys are not strictly increasing");
    previous_key = key;
    // There are m + 1 offsets, and type i owns the nodes from offset i up to offset i + 1. As
    // `start` carries over from the previous round, the ranges join without gaps or overlaps; two
    // equal offsets give a type with an empty node list.
    const std::uint64_t end = u64_at(bytes, offsets_at + 8 * (i + 1));
    if (end < start || end > l) return invalid("type index offsets are not monotonic or contained");
    const auto name = name_of(interner, key);
    if (!name) return invalid("type index contains an unresolved type key");
    std::vector<std::uint32_t> nodes;
    nodes.reserve(static_cast<std::size_t>(end - start));
    for (std::uint64_t j = start; j < end; ++j) {
      const std::uint32_t node = u32_at(bytes, nodes_at + 4 * j);
      if (!nodes.empty() && node <= nodes.back()) {
        return invalid("type index node ids are not strictly increasing");
      }
      nodes.push_back(node);
    }
    // Rising keys rule out a repeated key, but the table is keyed by name, so names are checked
    // for repeats separately.
    if (!table.emplace(std::string(*name), std::move(nodes)).second) {
      return invalid("type index contains duplicate type names");
    }
    start = end;
  }
  // Together with the zero first offset this shows that the ranges cover the whole node array.
  // With m = 0 the loop does not run, and only l = 0 passes.
  if (start != l) return invalid("type index final offset disagrees with node count");
  return std::optional<TypeNodeTable>(std::move(table));
}

Result<std::optional<IdIndexTable>, IoError> load_id_indices_sidecar(
    std::span<const std::uint8_t> bytes, const StringInterner& interner) {
  if (bytes.size() < 16 || !has_magic(bytes, kIdIndicesMagic)) return std::optional<IdIndexTable>();
  if (u32_at(bytes, 8) != 1) return invalid("unsupported id_indices.bin.zst version");
  const std::uint64_t n = u32_at(bytes, 12);
  const std::uint64_t size = bytes.size();
  // A block takes at least 24 bytes, so a count of 3 needs a buffer of 88 bytes or more. Checking
  // this first keeps the reservation below in proportion to the real input; blocks with a body are
  // still checked one by one.
  if (size - 16 < 24 * n) return invalid("id_indices.bin.zst directory count is truncated");

  IdIndexTable table;
  table.reserve(static_cast<std::size_t>(n));
  std::uint64_t at = 16;
  std::uint64_t previous_key = 0;
  for (std::uint64_t block = 0; block < n; ++block) {
    if (size - at < 24) return invalid("id_indices.bin.zst truncated at block header");
    const std::uint64_t key = u64_at(bytes, at);
    if (block > 0 && key <= previous_key) {
      return invalid("id index type keys are not strictly increasing");
    }
    previous_key = key;
    const auto name = name_of(interner, key);
    if (!name) return invalid("id index contains an unresolved type key");
    const std::uint8_t variant = bytes[at + 8];
    if (variant == 0) {
      const std::uint64_t c = u64_at(bytes, at + 16);
      if (c > kMaxIdIndexKeys) return invalid("id index integer key size overflow");
      if (c >= kIdBlockSizeLimit) return invalid("id index integer block size overflow");
      // 8·c < 2^64 here; the sum may still wrap.
      const std::uint64_t body = 8 * c;
      // Both additions are tested for wrapping before `end` is computed. In the first block, where
      // at + 24 is 40, a count of 2^61 - 1 gives a body of 2^64 - 8 bytes; the sum would wrap to
      // 32 and pass the truncation test.
      if (at + 24 < at || body > UINT64_MAX - (at + 24)) {
        return invalid("id index integer block offset overflow");
      }
      const std::uint64_t end = at + 24 + body;
      if (end > size) return invalid("id_indices Integer block truncated");
      IntegerIdBody ids;
      ids.reserve(static_cast<std::size_t>(c));
      const std::uint64_t ids_at = at + 24;
      // All ids come first and their nodes follow in the same order. For a block at 16 with c = 3,
      // the ids start at 40, the nodes at 52 and the next block at 64.
      const std::uint64_t nodes_at = ids_at + 4 * c;
      for (std::uint64_t i = 0; i < c; ++i) {
        const std::uint32_t id = u32_at(bytes, ids_at + 4 * i);
        // Strictly rising ids also mean that the emplace below never meets an id it already holds.
        if (i > 0 && id <= u32_at(bytes, ids_at + 4 * (i - 1))) {
          return invalid("id index integer keys are not strictly increasing");
        }
        ids.emplace(id, u32_at(bytes, nodes_at + 4 * i));
      }
      if (!table.emplace(std::string(*name), IdIndexBody(std::move(ids))).second) {
        return invalid("id index contains duplicate type names");
      }
      at = end;
    } else if (variant == 1) {
      if (size - at < 32) return invalid("id_indices General block missing blob length");
      const std::uint64_t b = u64_at(bytes, at + 24);
      if (b > kGeneralBlobLimit) return invalid("general id index exceeds decode limit");
      // The blob's length is checked although its content is not used, so a truncated file is
      // reported as an error and not as an index to be built later. Returning none also drops the
      // integer blocks decoded so far: the caller gets the whole table or nothing.
      if (b > size - (at + 32)) return invalid("id_indices General blob truncated");
      // General ids are not decoded here: the index is built when first needed instead.
      return std::optional<IdIndexTable>();
    } else {
      return invalid(fmt::format("id_indices unknown variant tag {}", variant));
    }
  }
  if (at != size) return invalid("id_indices.bin.zst has trailing bytes");
  return std::optional<IdIndexTable>(std::move(table));
}

Result<std::optional<std::vector<ConnectivityTriple>>, IoError> decode_type_connectivity_sidecar(
    std::span<const std::uint8_t> bytes, const StringInterner& interner) {
  using Triples = std::vector<ConnectivityTriple>;
  // Unlike in the two decoders above, another version counts as an unknown file and gives none
  // instead of an error.
  if (bytes.size() < 16 || !has_magic(bytes, kTypeConnectivityMagic) || u32_at(bytes, 8) != 1) {
    return std::optional<Triples>();
  }
  const std::uint64_t k = u32_at(bytes, 12);
  // Counts the whole 32-byte records after the header: a buffer of 100 bytes has room for 2, so k
  // = 3 is refused. Bytes beyond the k records are not looked at.
  if ((bytes.size() - 16) / 32 < k) {
    return invalid("type_connectivity.bin.zst is truncated");
  }
  Triples triples;
  triples.reserve(static_cast<std::size_t>(k));
  for (std::uint64_t i = 0; i < k; ++i) {
    const std::uint64_t at = 16 + 32 * i;
    const auto src = name_of(interner, u64_at(bytes, at));
    const auto conn = name_of(interner, u64_at(bytes, at + 8));
    const auto tgt = name_of(interner, u64_at(bytes, at + 16));
    // A triple with a name that cannot be resolved is left out without failing the rest, so the
    // result may hold fewer than k entries.
    if (!src || !conn || !tgt) continue;
    triples.push_back(
        {std::string(*src), std::string(*conn), std::string(*tgt), u64_at(bytes, at + 24)});
  }
  return std::optional<Triples>(std::move(triples));
}

Result<std::optional<std::vector<ConnectivityTriple>>, IoError> load_type_connectivity_sidecar(
    const std::filesystem::path& root, const StringInterner& interner) {
  const auto path = root / kTypeConnectivitySidecar;
  if (!sidecar_file_exists(path)) return std::optional<std::vector<ConnectivityTriple>>();
  TARNEL_TRY(const auto decompressed,
             read_zstd_sidecar(path, codec::magic_head(kTypeConnectivityMagic)));
  return decode_type_connectivity_sidecar(decompressed.buffer.bytes(), interner);
}

bool connectivity_sidecar_is_stale(const std::vector<ConnectivityTriple>& triples,
                                   const DirGraph& graph) {
  // all_of is true for an empty list, so a sidecar without triples counts as stale when the graph
  // has edges, just like one whose counts are all zero. One count above zero is enough to keep it,
  // and the graph is then not asked.
  const bool all_zero = std::all_of(triples.begin(), triples.end(),
                                    [](const ConnectivityTriple& t) { return t.count == 0; });
  return all_zero && backend_has_edges(graph);
}

IoError id_indices_payload_error() { return codec::legacy_persistence_error("id_indices.bin v1"); }

}  // namespace tarnel::engine
