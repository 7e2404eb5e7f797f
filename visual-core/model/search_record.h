#pragma once
// The records of a property search: one hit per matched node, labelled with the matched value,
// and the answer that bounds them. Plain data; the search that fills them is query/search.h.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/search_mode.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

struct SearchHit {
  // Filled in by the session.
  std::optional<NodeHandle> handle;
  std::uint32_t node_id = 0;
  // The node's first label; empty when it has none.
  std::string node_type;
  // At most 256 characters of the matched value.
  std::string label;
  bool label_truncated = false;
  // Filled in by the session.
  std::optional<std::uint32_t> slot;

  friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

struct SearchResponse {
  std::string query;
  std::string property;
  std::vector<SearchHit> hits;
  // Filled in by the session.
  std::optional<RevisionStamp> stamp;
  // None when the search covered every type.
  std::optional<std::string> node_type;
  BoundInfo bound;
  std::uint32_t protocol_version = 10;
  std::uint32_t elapsed_ms = 0;
  SearchMode mode = SearchMode::Contains;
};

}  // namespace tarnel::visual
