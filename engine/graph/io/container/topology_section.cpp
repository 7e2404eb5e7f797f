#include "engine/graph/io/container/topology_section.h"

#include <utility>
#include <vector>

#include "engine/base/codec/compact_head.h"
#include "engine/datatypes/interned_compact.h"
#include "engine/datatypes/interner.h"
#include "engine/datatypes/value_compact.h"

namespace tarnel::engine {
namespace {

using codec::CompactDecodeErrorKind;
using codec::CompactReader;
using codec::CompactResult;

auto fault() { return codec::compact_error(CompactDecodeErrorKind::Custom); }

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
  nodes.reserve(codec::sequence_reservation(node_count, reader.remaining(), codec::kReserveNodes));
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

  // Fill every node slot (vacant ones with placeholders) before the edges are read, so each edge
  // is linked as soon as it is decoded and never held twice; the vacant edge slots and the
  // placeholders are vacated at the end in ascending order, so that the highest vacant slot heads
  // each free list. The node count is proven by the nodes already decoded.
  StableGraph graph;
  graph.reserve_nodes(static_cast<std::size_t>(slot_count));
  std::vector<bool> is_vacant(static_cast<std::size_t>(slot_count), false);
  for (std::uint32_t v : vacant) is_vacant[v] = true;
  std::size_t next_node = 0;
  for (std::uint64_t slot = 0; slot < slot_count; ++slot) {
    if (is_vacant[static_cast<std::size_t>(slot)]) {
      graph.add_node(NodeRecord{});
    } else {
      graph.add_node(std::move(nodes[next_node++]));
    }
  }
  std::vector<NodeRecord>().swap(nodes);
  bool anchor_added = false;
  if (slot_count == 0 && edge_slots != 0) {
    graph.add_node(NodeRecord{});
    anchor_added = true;
  }
  // Every edge slot takes at least one payload byte, and the payload is already held, so this
  // reserves no more than a valid payload of the same length would grow the slots to; a count
  // the payload cannot hold reserves nothing and fails below.
  if (edge_slots <= reader.remaining()) graph.reserve_edges(static_cast<std::size_t>(edge_slots));
  std::vector<std::uint32_t> vacant_edges;
  // Edges are linked a batch at a time: decoding a batch prefetches the list heads of its
  // endpoints, which lie scattered over the node slots, so that linking finds them in cache.
  struct DecodedEdge {
    std::uint32_t source = 0;
    std::uint32_t target = 0;
    EdgeRecord record;
  };
  constexpr std::size_t kLinkBatch = 64;
  std::vector<DecodedEdge> batch;
  batch.reserve(kLinkBatch);
  const auto link_batch = [&] {
    for (DecodedEdge& edge : batch)
      graph.add_edge(edge.source, edge.target, std::move(edge.record));
    batch.clear();
  };
  const auto& node_slots = graph.node_slots();
  for (std::uint64_t i = 0; i < edge_slots; ++i) {
    if (batch.size() == kLinkBatch) link_batch();
    TARNEL_TRY(const bool present, reader.read_option_tag());
    if (!present) {
      vacant_edges.push_back(static_cast<std::uint32_t>(i));
      batch.push_back(DecodedEdge{});
      continue;
    }
    DecodedEdge edge;
    TARNEL_TRY(edge.source, reader.read_u32());
    TARNEL_TRY(edge.target, reader.read_u32());
    // An edge whose endpoint is a vacant slot would dangle once the slot is vacated.
    if (edge.source >= slot_count || edge.target >= slot_count || is_vacant[edge.source] ||
        is_vacant[edge.target]) {
      return fault();
    }
    __builtin_prefetch(&node_slots[edge.source].next, 1);
    __builtin_prefetch(&node_slots[edge.target].next, 1);
    TARNEL_TRY(edge.record.connection_type, decode_interned_key_compact(reader));
    TARNEL_TRY(edge.record.properties, decode_edge_properties(reader));
    batch.push_back(std::move(edge));
  }
  link_batch();
  for (std::uint32_t e : vacant_edges) graph.remove_edge(e);
  for (std::uint32_t v : vacant) graph.remove_node(v);
  if (anchor_added) graph.remove_node(0);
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
