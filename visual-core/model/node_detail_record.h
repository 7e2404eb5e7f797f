#pragma once
// The inspector's record of one node: its type, its title as display text and its first
// properties as bounded cells, names in byte order. Plain data; the read that fills it is
// query/node_detail.h.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "visual-core/model/record_cell.h"
#include "visual-core/model/slice.h"

namespace tarnel::visual {

struct NodeDetail {
  std::uint32_t protocol_version = 10;
  // The slot the caller asked about, passed through.
  std::uint32_t slot = 0;
  std::uint32_t node_id = 0;
  std::string node_type;
  std::string title;
  std::vector<std::pair<std::string, RecordCell>> properties;
  // Pairs returned of the property names the node has.
  BoundInfo property_bound;
  bool title_truncated = false;

  friend bool operator==(const NodeDetail&, const NodeDetail&) = default;
};

}  // namespace tarnel::visual
