#include "engine/graph/io/container/topology_section.h"

#include <utility>
#include <vector>

#include "engine/base/codec/compact_head.h"
#include "engine/base/huge_pages.h"
#include "engine/datatypes/interned_compact.h"
#include "engine/datatypes/interner.h"
#include "engine/datatypes/value_compact.h"

namespace tarnel::engine {
namespace {

using codec::CompactDecodeErrorKind;
using codec::CompactReader;
using codec::CompactResult;

auto fault() { return codec::compact_error(CompactDecodeErrorKind::Custom); }

constexpr std::uint64_t kMinNodeBytes = 4;

CompactResult<NodeRecord> decode_node(CompactReader& reader) {
  NodeRecord node;
  TARNEL_TRY(node.id, decode_value_compact(reader));
  TARNEL_TRY(node.title, decode_value_compact(reader));
  TARNEL_TRY(node.node_type, decode_interned_key_compact(reader));
  TARNEL_TRY(auto properties, decode_interned_value_map_compact(reader));
  node.properties = std::move(properties);
  return node;
}

CompactResult<PropertyList> decode_edge_properties(CompactReader& reader) {
  TARNEL_TRY(const std::uint64_t count, reader.read_count());
  PropertyList properties;
  properties.reserve(codec::map_reservation(count, codec::kReservePropertyPairs));
  for (std::uint64_t i = 0; i < count; ++i) {
    TARNEL_TRY(const InternedKey key, decode_interned_key_compact(reader));
    TARNEL_TRY(Value value, decode_value_compact(reader));
    properties.emplace_back(key, std::move(value));
  }
  return properties;
}

}  // namespace

CompactResult<StableGraph> decode_topology_compact(CompactReader& reader) {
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
    TARNEL_TRY(NodeRecord node, decode_node(reader));
    nodes.push_back(std::move(node));
  }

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

  TARNEL_TRY(const std::uint64_t edge_slots, reader.read_count());
  if (edge_slots > kMaxTopologySlots) return fault();

  // The node slots in place: the decoded nodes move up to their positions from the top down, so
  // each record is moved once and never held twice. The node count is proven by the nodes already
  // decoded. A graph without node slots whose edge slots are all vacant keeps one vacant node
  // slot, as linking those placeholder edges one by one needed a node to hang them on.
  StableGraph::Slots slots;
  const bool anchor = slot_count == 0 && edge_slots != 0;
  const std::size_t node_slots = anchor ? 1 : static_cast<std::size_t>(slot_count);
  nodes.resize(node_slots);
  slots.node_live.assign(node_slots, true);
  for (std::uint32_t v : vacant) slots.node_live[v] = false;
  if (anchor) slots.node_live[0] = false;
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
  for (std::uint64_t i = 0; i < edge_slots; ++i) {
    TARNEL_TRY(const bool present, reader.read_option_tag());
    if (!present) {
      slots.edge_weights.emplace_back();
      slots.edge_links.emplace_back();
      continue;
    }
    StableGraph::EdgeLinks links;
    TARNEL_TRY(links.source, reader.read_u32());
    TARNEL_TRY(links.target, reader.read_u32());
    // An edge whose endpoint is a vacant slot would dangle once the slot is vacated.
    if (links.source >= node_slots || links.target >= node_slots ||
        !slots.node_live[links.source] || !slots.node_live[links.target]) {
      return fault();
    }
    EdgeRecord record;
    TARNEL_TRY(record.connection_type, decode_interned_key_compact(reader));
    TARNEL_TRY(record.properties, decode_edge_properties(reader));
    slots.edge_weights.push_back(std::move(record));
    slots.edge_links.push_back(links);
  }
  auto graph = StableGraph::build(std::move(slots));
  if (!graph) return fault();
  return std::move(*graph);
}

codec::HeadCheck topology_head() {
  return codec::compact_head([](CompactReader& reader) {
    StringInterner scratch;
    ActiveInternerScope scope(scratch);
    return decode_topology_compact(reader);
  });
}

}  // namespace tarnel::engine
