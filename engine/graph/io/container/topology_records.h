#pragma once
// The record decoders of the topology section (topology_section.h), shared by its decode on the
// calling thread and its decode side by side.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/base/codec/compact_reader.h"
#include "engine/datatypes/value.h"
#include "engine/graph/io/container/topology_section.h"
#include "engine/graph/storage/backend/memory_graph.h"

namespace tarnel::engine {

// Reads the topology's compact encoding as `codec::CompactReader` does, with the same faults, but
// inline: a one-byte varint (most counts, lengths, tags and endpoints of small graphs) costs a
// compare, and the common value kinds are read here instead of through the general value decoder.
class TopologyReader {
 public:
  explicit TopologyReader(std::span<const std::uint8_t> bytes)
      : begin_(bytes.data()), at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  [[nodiscard]] std::size_t position() const { return static_cast<std::size_t>(at_ - begin_); }
  [[nodiscard]] std::size_t remaining() const { return static_cast<std::size_t>(end_ - at_); }
  // A reader over the same bytes at `position` (at most the length).
  [[nodiscard]] TopologyReader at(std::size_t position) const {
    TopologyReader other = *this;
    other.at_ = begin_ + position;
    return other;
  }

  codec::CompactResult<std::uint32_t> read_u32() {
    if (at_ != end_ && *at_ < 0x80) return *at_++;
    return varint<std::uint32_t>(5, 0x0F);
  }
  codec::CompactResult<std::uint64_t> read_u64() {
    if (at_ != end_ && *at_ < 0x80) return *at_++;
    return varint<std::uint64_t>(10, 0x01);
  }
  codec::CompactResult<std::uint64_t> read_count() { return read_u64(); }
  codec::CompactResult<bool> read_option_tag() {
    if (at_ == end_) return codec::compact_error(codec::CompactDecodeErrorKind::UnexpectedEnd);
    const std::uint8_t b = *at_++;
    if (b > 1) return codec::compact_error(codec::CompactDecodeErrorKind::BadOption);
    return b == 1;
  }
  codec::CompactResult<std::span<const std::uint8_t>> read_bytes(std::uint64_t n) {
    if (n > remaining()) return codec::compact_error(codec::CompactDecodeErrorKind::UnexpectedEnd);
    const std::span<const std::uint8_t> out(at_, static_cast<std::size_t>(n));
    at_ += n;
    return out;
  }
  // A value as `decode_value_compact` decodes it.
  codec::CompactResult<Value> read_value();
  // A value checked as `decode_value_compact` checks it, without making it.
  codec::CompactResult<void> check_value();

 private:
  template <class T>
  codec::CompactResult<T> varint(int max_bytes, std::uint8_t last_limit) {
    T value = 0;
    for (int i = 0; i < max_bytes; ++i) {
      if (at_ == end_) return codec::compact_error(codec::CompactDecodeErrorKind::UnexpectedEnd);
      const std::uint8_t b = *at_++;
      if (i == max_bytes - 1) {
        if (b > last_limit) return codec::compact_error(codec::CompactDecodeErrorKind::BadVarint);
        return value | (static_cast<T>(b) << (7 * i));
      }
      value |= static_cast<T>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) return value;
    }
    return codec::compact_error(codec::CompactDecodeErrorKind::BadVarint);
  }
  // The text of a string value, checked.
  codec::CompactResult<std::string_view> read_text();

  const std::uint8_t* begin_;
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

// What follows the nodes: the live flag of every node slot (vacant positions checked) and the
// edge slot count, the direction checked in between.
struct TopologySlotCounts {
  std::vector<bool> node_live;
  std::uint64_t edge_slots = 0;
};
[[nodiscard]] codec::CompactResult<TopologySlotCounts> decode_topology_slot_counts(
    TopologyReader& reader, std::uint64_t node_count);

// Decodes `count` nodes into the live slots of `nodes` from slot `slot` on.
[[nodiscard]] codec::CompactResult<void> decode_topology_nodes(
    TopologyReader& reader, std::uint64_t count, std::span<const InternedKey> column_types,
    const std::vector<bool>& node_live, std::size_t slot, std::vector<NodeRecord>& nodes);

// Decodes edge slots [first, first + count) into the slot arrays (sized for them).
[[nodiscard]] codec::CompactResult<void> decode_topology_edges(TopologyReader& reader,
                                                               std::size_t first, std::size_t count,
                                                               const std::vector<bool>& node_live,
                                                               StableGraph::Slots& slots);

}  // namespace tarnel::engine
