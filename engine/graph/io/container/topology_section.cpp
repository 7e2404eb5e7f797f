#include "engine/graph/io/container/topology_section.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/codec/compact_head.h"
#include "engine/base/huge_pages.h"
#include "engine/base/utf8.h"
#include "engine/datatypes/interner.h"
#include "engine/datatypes/value_compact.h"
#include "engine/graph/io/container/topology_records.h"

namespace tarnel::engine {
namespace {

using codec::CompactDecodeErrorKind;
using codec::CompactReader;
using codec::CompactResult;

auto fault() { return codec::compact_error(CompactDecodeErrorKind::Custom); }

constexpr std::uint64_t kMinNodeBytes = 4;

// Names repeat: a handful of node types, connection types and property names across millions of
// records. The memo keeps the names this decode has already interned (copies: the payload's read
// pages may be given back), so a repeated name is compared instead of checked, hashed and looked up
// in the interner again; a name whose slot holds another one goes to the interner.
class NameMemo {
 public:
  CompactResult<InternedKey> decode(TopologyReader& reader) {
    TARNEL_TRY(const std::uint64_t length, reader.read_u64());
    TARNEL_TRY(const auto bytes, reader.read_bytes(length));
    const std::string_view name(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Entry& entry = entries_[slot_of(name)];
    // Bytes equal to a name already read are valid text: only a new name is checked.
    if (entry.filled && entry.name == name) return entry.key;
    if (!is_valid_utf8(name)) return codec::compact_error(CompactDecodeErrorKind::BadUtf8);
    auto key = intern_decoded_name(name);
    if (!key) return fault();
    entry.name.assign(name);
    entry.key = *key;
    entry.filled = true;
    return *key;
  }

 private:
  struct Entry {
    std::string name;
    InternedKey key;
    bool filled = false;
  };
  static constexpr std::size_t kEntries = 64;

  static std::size_t slot_of(std::string_view name) {
    if (name.empty()) return 0;
    const auto first = static_cast<unsigned char>(name.front());
    const auto last = static_cast<unsigned char>(name.back());
    return (name.size() * 7 + first * 3 + last) & (kEntries - 1);
  }

  std::array<Entry, kEntries> entries_{};
};

CompactResult<OwnProperties> decode_own_properties(TopologyReader& reader, NameMemo& names) {
  TARNEL_TRY(const std::uint64_t count, reader.read_count());
  OwnProperties map;
  // Reserving for no entries would still allocate buckets, once for each of millions of nodes.
  if (count > 0) map.reserve(codec::map_reservation(count, codec::kReserveKeyValuePairs));
  for (std::uint64_t i = 0; i < count; ++i) {
    TARNEL_TRY(const InternedKey key, names.decode(reader));
    TARNEL_TRY(Value value, reader.read_value());
    map.insert_or_assign(key, std::move(value));
  }
  return map;
}

// Gives the pages of a spent payload that the decode has read back to the system, once a stride
// more has been read since the last time.
class ReadPageRelease {
 public:
  ReadPageRelease(std::span<const std::uint8_t> payload, const CompactReader& reader)
      : payload_(payload.size() == reader.remaining() && reader.position() == 0
                     ? payload
                     : std::span<const std::uint8_t>{}) {}

  void after(const TopologyReader& reader) {
    if (payload_.empty() || reader.position() < released_ + kStride) return;
    released_ = reader.position();
    release_read_pages(payload_.data(), released_);
  }

 private:
  static constexpr std::size_t kStride = std::size_t{16} << 20;

  std::span<const std::uint8_t> payload_;
  std::size_t released_ = 0;
};

bool is_column_type(std::span<const InternedKey> column_types, InternedKey type) {
  return std::find(column_types.begin(), column_types.end(), type) != column_types.end();
}

// A node of a column type keeps none of its own parts: its id and title are checked but never
// made, its properties decoded, then dropped. The type follows the id and title, so those of
// another type are read again once it is known.
CompactResult<NodeRecord> decode_node(TopologyReader& reader, NameMemo& names,
                                      std::span<const InternedKey> column_types) {
  NodeRecord node;
  const std::size_t id_at = reader.position();
  TARNEL_TRY_VOID(reader.check_value());
  TARNEL_TRY_VOID(reader.check_value());
  TARNEL_TRY(node.node_type, names.decode(reader));
  TARNEL_TRY(auto properties, decode_own_properties(reader, names));
  if (!column_types.empty() && is_column_type(column_types, node.node_type)) return node;
  TopologyReader parts = reader.at(id_at);
  TARNEL_TRY(Value id, parts.read_value());
  TARNEL_TRY(Value title, parts.read_value());
  node.set_id(std::move(id));
  node.set_title(std::move(title));
  node.set_own_properties(std::move(properties));
  return node;
}

// Decodes an edge's properties into `scratch` (emptied first; its room is kept from edge to edge).
CompactResult<void> decode_edge_properties(TopologyReader& reader, NameMemo& names,
                                           PropertyList& scratch) {
  TARNEL_TRY(const std::uint64_t count, reader.read_count());
  scratch.clear();
  scratch.reserve(codec::map_reservation(count, codec::kReservePropertyPairs));
  for (std::uint64_t i = 0; i < count; ++i) {
    TARNEL_TRY(const InternedKey key, names.decode(reader));
    TARNEL_TRY(Value value, reader.read_value());
    scratch.emplace_back(key, std::move(value));
  }
  return {};
}

// Decodes one edge slot into `record` and `links`, which stay as they are for a vacant slot. An
// endpoint must be a live node slot.
CompactResult<void> decode_edge_slot(TopologyReader& reader, NameMemo& names, PropertyList& scratch,
                                     const std::vector<bool>& node_live, EdgeRecord& record,
                                     StableGraph::EdgeLinks& links) {
  TARNEL_TRY(const bool present, reader.read_option_tag());
  if (!present) return {};
  TARNEL_TRY(links.source, reader.read_u32());
  TARNEL_TRY(links.target, reader.read_u32());
  // An edge whose endpoint is a vacant slot would dangle once the slot is vacated.
  if (links.source >= node_live.size() || links.target >= node_live.size() ||
      !node_live[links.source] || !node_live[links.target]) {
    return fault();
  }
  TARNEL_TRY(record.connection_type, names.decode(reader));
  TARNEL_TRY_VOID(decode_edge_properties(reader, names, scratch));
  record.properties = EdgeProperties::take(scratch);
  return {};
}

}  // namespace

CompactResult<std::string_view> TopologyReader::read_text() {
  TARNEL_TRY(const std::uint64_t length, read_u64());
  TARNEL_TRY(const auto bytes, read_bytes(length));
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!is_valid_utf8(text)) return codec::compact_error(CompactDecodeErrorKind::BadUtf8);
  return text;
}

// The kind index is a varint of one byte for every kind; the kinds read here are those that
// topologies hold most, every other goes through the value decoder.
CompactResult<Value> TopologyReader::read_value() {
  if (at_ != end_) {
    switch (static_cast<ValueKind>(*at_)) {
      case ValueKind::Int64: {
        ++at_;
        TARNEL_TRY(const std::uint64_t z, read_u64());
        return Value::int64(static_cast<std::int64_t>((z >> 1) ^ (0ull - (z & 1ull))));
      }
      case ValueKind::String: {
        ++at_;
        TARNEL_TRY(const std::string_view text, read_text());
        return Value::string(text);
      }
      case ValueKind::Null:
        ++at_;
        return Value::null();
      default:
        break;
    }
  }
  CompactReader reader(std::span<const std::uint8_t>(at_, end_));
  auto value = decode_value_compact(reader);
  at_ += reader.position();
  return value;
}

CompactResult<void> TopologyReader::check_value() {
  if (at_ != end_) {
    switch (static_cast<ValueKind>(*at_)) {
      case ValueKind::Int64: {
        ++at_;
        TARNEL_TRY_VOID(read_u64());
        return {};
      }
      case ValueKind::String: {
        ++at_;
        TARNEL_TRY_VOID(read_text());
        return {};
      }
      case ValueKind::Null:
        ++at_;
        return {};
      default:
        break;
    }
  }
  TARNEL_TRY_VOID(read_value());
  return {};
}

CompactResult<TopologySlotCounts> decode_topology_slot_counts(TopologyReader& reader,
                                                              std::uint64_t node_count) {
  TopologySlotCounts counts;
  TARNEL_TRY(const std::uint64_t vacant_count, reader.read_count());
  std::vector<std::uint32_t> vacant;
  vacant.reserve(
      codec::sequence_reservation(vacant_count, reader.remaining(), codec::kReserveWords));
  for (std::uint64_t i = 0; i < vacant_count; ++i) {
    TARNEL_TRY(const std::uint32_t position, reader.read_u32());
    if (!vacant.empty() && position <= vacant.back()) return fault();
    vacant.push_back(position);
  }
  const std::uint64_t slot_count = node_count + vacant_count;
  if (slot_count > kMaxTopologySlots) return fault();
  if (!vacant.empty() && vacant.back() >= slot_count) return fault();

  TARNEL_TRY(const std::uint32_t direction, reader.read_u32());
  if (direction != 1) return fault();

  TARNEL_TRY(counts.edge_slots, reader.read_count());
  if (counts.edge_slots > kMaxTopologySlots) return fault();
  // A graph without node slots whose edge slots are all vacant keeps one vacant node slot, as
  // linking those placeholder edges one by one needed a node to hang them on.
  const bool anchor = slot_count == 0 && counts.edge_slots != 0;
  counts.node_live.assign(anchor ? 1 : static_cast<std::size_t>(slot_count), !anchor);
  for (std::uint32_t v : vacant) counts.node_live[v] = false;
  return counts;
}

CompactResult<void> decode_topology_nodes(TopologyReader& reader, std::uint64_t count,
                                          std::span<const InternedKey> column_types,
                                          const std::vector<bool>& node_live, std::size_t slot,
                                          std::vector<NodeRecord>& nodes) {
  NameMemo names;
  for (std::uint64_t i = 0; i < count; ++i, ++slot) {
    while (slot < node_live.size() && !node_live[slot]) ++slot;
    if (slot >= nodes.size()) return fault();
    TARNEL_TRY(nodes[slot], decode_node(reader, names, column_types));
  }
  return {};
}

CompactResult<void> decode_topology_edges(TopologyReader& reader, std::size_t first,
                                          std::size_t count, const std::vector<bool>& node_live,
                                          StableGraph::Slots& slots) {
  NameMemo names;
  PropertyList scratch;
  for (std::size_t e = first; e < first + count; ++e) {
    TARNEL_TRY_VOID(decode_edge_slot(reader, names, scratch, node_live, slots.edge_weights[e],
                                     slots.edge_links[e]));
  }
  return {};
}

namespace {

CompactResult<StableGraph> decode_topology_slots(TopologyReader& reader,
                                                 const TopologyDecodeHints& hints,
                                                 ReadPageRelease release) {
  NameMemo names;
  TARNEL_TRY(const std::uint64_t node_count, reader.read_count());
  std::vector<NodeRecord> nodes;
  // A node takes at least four payload bytes (two values, a type name and a property count), so
  // a count the payload can hold reserves no more than a valid payload of its length grows to,
  // and the records are never moved by doubling.
  nodes.reserve(
      node_count <= reader.remaining() / kMinNodeBytes
          ? static_cast<std::size_t>(node_count)
          : codec::sequence_reservation(node_count, reader.remaining(), codec::kReserveNodes));
  advise_huge_pages_for(nodes);
  for (std::uint64_t i = 0; i < node_count; ++i) {
    TARNEL_TRY(NodeRecord node, decode_node(reader, names, hints.column_types));
    nodes.push_back(std::move(node));
    release.after(reader);
  }

  TARNEL_TRY(TopologySlotCounts counts, decode_topology_slot_counts(reader, node_count));
  const std::uint64_t edge_slots = counts.edge_slots;

  // The node slots in place: the decoded nodes move up to their positions from the top down, so
  // each record is moved once and never held twice. The node count is proven by the nodes already
  // decoded.
  StableGraph::Slots slots;
  const std::size_t node_slots = counts.node_live.size();
  nodes.resize(node_slots);
  slots.node_live = std::move(counts.node_live);
  std::size_t from = static_cast<std::size_t>(node_count);  // the live slots below `slot`
  for (std::size_t slot = node_slots; from < slot;) {
    --slot;
    if (slots.node_live[slot]) nodes[slot] = std::move(nodes[--from]);
  }
  slots.node_weights = std::move(nodes);

  // Every edge slot takes at least one payload byte, and the payload is already held, so this
  // reserves no more than a valid payload of the same length would grow the slots to; a count
  // the payload cannot hold reserves nothing and fails below.
  if (edge_slots <= reader.remaining()) {
    slots.edge_weights.reserve(static_cast<std::size_t>(edge_slots));
    slots.edge_links.reserve(static_cast<std::size_t>(edge_slots));
    advise_huge_pages_for(slots.edge_weights);
    advise_huge_pages_for(slots.edge_links);
  }
  PropertyList scratch;
  for (std::uint64_t i = 0; i < edge_slots; ++i) {
    EdgeRecord record;
    StableGraph::EdgeLinks links;
    TARNEL_TRY_VOID(decode_edge_slot(reader, names, scratch, slots.node_live, record, links));
    slots.edge_weights.push_back(std::move(record));
    slots.edge_links.push_back(links);
    release.after(reader);
  }
  auto graph = StableGraph::build(std::move(slots));
  if (!graph) return fault();
  return std::move(*graph);
}

}  // namespace

CompactResult<StableGraph> decode_topology_compact(CompactReader& compact_reader,
                                                   const TopologyDecodeHints& hints) {
  // The caller's reader moves past what this one reads: all of the topology on success.
  CompactReader rest = compact_reader;
  TopologyReader reader(*rest.read_bytes(rest.remaining()));
  auto graph =
      decode_topology_slots(reader, hints, ReadPageRelease(hints.spent_payload, compact_reader));
  (void)compact_reader.read_bytes(reader.position());
  return graph;
}

codec::HeadCheck topology_head() {
  return codec::compact_head([](CompactReader& reader) {
    StringInterner scratch;
    ActiveInternerScope scope(scratch);
    return decode_topology_compact(reader);
  });
}

}  // namespace tarnel::engine
