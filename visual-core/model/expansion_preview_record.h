#pragma once
// The record of an expansion preview: what expanding one slot would bring, one entry per
// (relationship type, peer node type, direction) with its edge count. Plain data; the reads that
// fill it are view/expansion_preview.h.

#include <cstdint>
#include <string>
#include <vector>

#include "visual-core/model/session_limits.h"

namespace tarnel::visual {

// Out: the slot's type is the relationship's source; in: its target.
enum class PreviewDirection : std::uint8_t { Out, In };

struct PreviewEntry {
  std::string relationship;
  // The peer node type.
  std::string other_type;
  std::uint32_t count = 0;
  PreviewDirection direction = PreviewDirection::Out;

  friend bool operator==(const PreviewEntry&, const PreviewEntry&) = default;
};

struct ExpansionPreview {
  // The slot's type name (a loaded node's node type).
  std::string node_type;
  // A loaded node's title; empty for a type slot.
  std::string title;
  std::vector<PreviewEntry> entries;
  std::uint32_t protocol_version = 10;
  std::uint32_t slot = 0;
  // The sum of the entries' counts.
  std::uint32_t total_edges = 0;
  // The most nodes one expansion can load.
  std::uint32_t max_nodes = kMaxExpansionNodes;
  // True for a loaded node's slot, false for a type slot.
  bool instance = false;

  friend bool operator==(const ExpansionPreview&, const ExpansionPreview&) = default;
};

}  // namespace tarnel::visual
