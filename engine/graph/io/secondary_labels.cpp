/*
 * Reads the payload that lists extra labels and the nodes carrying them. It starts with an 8-byte
 * magic, a 32-bit version that must be 1 and a 32-bit label count; each record then holds a name
 * length, the name, a node count and 32-bit node ids, all little-endian. `secondary_labels_head`
 * walks only the lengths to find where the records end, while `decode_secondary_labels` validates
 * them, drops ids without a node and stores the result in the graph.
 */
#include "engine/graph/io/secondary_labels.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/utf8.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/utf8_text.h"

namespace tarnel::engine {
namespace {

constexpr std::string_view kMagic = "TRNSLBL1";
constexpr std::size_t kHeaderSize = 16;
// Smallest record: a name length and a node count.
constexpr std::size_t kMinRecordSize = 8;

// Does no bounds check: the caller must ensure that four bytes exist at `at`. Assembling byte by
// byte makes the result independent of alignment and host byte order.
std::uint32_t read_le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Records walked at most per look; a payload of more labels is left to the output limit.
constexpr std::uint32_t kMaxWalkedLabels = 1u << 16;

}  // namespace

codec::HeadVerdict secondary_labels_head(std::span<const std::uint8_t> head) {
  if (head.size() < codec::kHeadCheckBytes) return codec::HeadVerdict::need_more();
  if (std::memcmp(head.data(), kMagic.data(), kMagic.size()) != 0 || read_le32(head, 8) != 1) {
    return codec::HeadVerdict::stop();
  }
  const std::uint32_t label_count = read_le32(head, 12);
  if (label_count > kMaxWalkedLabels) return codec::HeadVerdict::unknown();
  // A 64-bit position cannot overflow within the walk limit, even with maximal lengths. A record
  // with a 3-byte name and 2 nodes spans 4 + 3 + 4 + 8 = 19 bytes, so the first one would end at
  // 35.
  std::uint64_t pos = kHeaderSize;
  for (std::uint32_t i = 0; i < label_count; ++i) {
    if (head.size() < pos + 4) return codec::HeadVerdict::need_more();
    pos += 4 + std::uint64_t{read_le32(head, static_cast<std::size_t>(pos))};
    if (head.size() < pos + 4) return codec::HeadVerdict::need_more();
    pos += 4 + 4 * std::uint64_t{read_le32(head, static_cast<std::size_t>(pos))};
  }
  // Bytes after the last record are never read: they need not be kept either.
  return head.size() >= pos ? codec::HeadVerdict::stop() : codec::HeadVerdict::need_more();
}

Result<SecondaryLabelsPayload, IoError> decode_secondary_labels(
    std::span<const std::uint8_t> payload, DirGraph& graph) {
  // An unknown magic or version is a normal result, not an error, and leaves the graph untouched.
  if (payload.size() < kHeaderSize ||
      std::memcmp(payload.data(), kMagic.data(), kMagic.size()) != 0 ||
      read_le32(payload, 8) != 1) {
    return SecondaryLabelsPayload::NotRecognised;
  }
  const std::uint32_t label_count = read_le32(payload, 12);
  std::unordered_map<InternedKey, std::vector<std::uint32_t>, InternedKeyHash> labels;
  // The stated count is capped by the records that could fit: 80 bytes after the header reserve at
  // most 10 entries, whatever the count claims.
  labels.reserve(
      std::min<std::size_t>(label_count, (payload.size() - kHeaderSize) / kMinRecordSize));
  std::size_t pos = kHeaderSize;
  for (std::uint32_t i = 0; i < label_count; ++i) {
    // `pos` does not pass the payload's end, so this subtraction cannot wrap.
    if (payload.size() - pos < 4) {
      return std::unexpected(
          IoError::invalid_data("secondary_labels payload truncated (name len)"));
    }
    const std::uint64_t name_len = read_le32(payload, pos);
    pos += 4;
    // The extra 4 covers the node count read after the name. `name_len` is 64-bit, so the addition
    // cannot wrap.
    if (payload.size() - pos < name_len + 4) {
      return std::unexpected(
          IoError::invalid_data("secondary_labels payload truncated (name bytes)"));
    }
    const std::string_view name(reinterpret_cast<const char*>(payload.data() + pos),
                                static_cast<std::size_t>(name_len));
    if (!is_valid_utf8(name)) return std::unexpected(IoError::invalid_data(utf8_error_text(name)));
    pos += name.size();
    const std::uint64_t node_count = read_le32(payload, pos);
    pos += 4;
    // Checked before the vector is allocated; 11 remaining bytes hold at most 2 ids.
    if ((payload.size() - pos) / 4 < node_count) {
      return std::unexpected(
          IoError::invalid_data("secondary_labels payload truncated (node list)"));
    }
    const InternedKey key = InternedKey::of(name);
    // Names are interned as they are read, so an error in a later record leaves earlier names in
    // the interner while the graph's labels stay unchanged.
    if (auto ok = graph.interner.try_intern(key, name); !ok) {
      return std::unexpected(IoError::invalid_data(fmt_engine_error(ok.error())));
    }
    std::vector<std::uint32_t> nodes(static_cast<std::size_t>(node_count));
    for (auto& n : nodes) {
      n = read_le32(payload, pos);
      pos += 4;
    }
    // A repeated name replaces the node list of its earlier record; the lists are not merged.
    labels[key] = std::move(nodes);
  }

  {
    // Keeps records materialised for the existence test alive until the scan ends.
    const auto scope = arena_begin_read(graph.backend);
    for (auto& [key, nodes] : labels) {
      std::erase_if(
          nodes, [&](std::uint32_t n) { return backend_node_slot(graph.backend, n) == nullptr; });
    }
  }
  // Runs after the existence filter, which can empty a list.
  std::erase_if(labels, [](const auto& entry) { return entry.second.empty(); });
  for (auto& [key, nodes] : labels) {
    // `std::unique` removes only adjacent repeats, hence the sort: {7, 3, 7} becomes {3, 7}.
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  }
  // With nothing left, the graph's label map and flag keep their values, yet the payload still
  // counts as recognised.
  if (!labels.empty()) {
    graph.secondary_labels = std::move(labels);
    graph.has_secondary_labels = true;
  }
  return SecondaryLabelsPayload::Recognised;
}

}  // namespace tarnel::engine
