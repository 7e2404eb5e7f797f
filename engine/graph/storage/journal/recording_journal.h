#pragma once
// The journal of a recording wrapper: what was added through the wrapper, in order, plus a hash
// index from (target kind, index) to a 16-byte stored value and the entries retired from it.
//
// Entry kinds are numbered in the wrapper journal's own order; the numbers are fixed. Target
// kinds of the hash index: 0 for nodes, 1 for edges. A stored value whose tag word is
// `kRetiredTagSkip` is dropped without being listed when an insertion retires it.

#include <cstdint>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"

namespace tarnel::engine {

enum class RecordingEntryKind : std::uint32_t {
  NodeAdded = 0,
  EdgeAdded = 2,
  NodeIdentity = 6,
  EdgeIdentity = 7,
};

struct RecordedNodeAdded {
  std::uint32_t node = 0;
};
struct RecordedEdgeAdded {
  std::uint32_t edge = 0;
};
// The identity of an added node that carried its own property map.
struct RecordedNodeIdentity {
  std::uint32_t node = 0;
  InternedKey node_type;
  Value id;
};
// The identity of an added edge: its endpoints with their types and ids.
struct RecordedEdgeIdentity {
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  InternedKey connection_type;
  InternedKey source_type;
  Value source_id;
  InternedKey target_type;
  Value target_id;
};

using RecordingEntry =
    std::variant<RecordedNodeAdded, RecordedEdgeAdded, RecordedNodeIdentity, RecordedEdgeIdentity>;

[[nodiscard]] constexpr RecordingEntryKind recording_entry_kind(const RecordingEntry& entry) {
  constexpr RecordingEntryKind kinds[] = {
      RecordingEntryKind::NodeAdded, RecordingEntryKind::EdgeAdded,
      RecordingEntryKind::NodeIdentity, RecordingEntryKind::EdgeIdentity};
  return kinds[entry.index()];
}

// The 16-byte value the hash index stores: a tag word and a payload word.
struct RecordingIndexValue {
  std::uint64_t tag = 0;
  std::uint64_t payload = 0;
  friend bool operator==(const RecordingIndexValue&, const RecordingIndexValue&) = default;
};

inline constexpr std::uint64_t kRetiredTagSkip = 2;

// A hash-index entry taken out by an insertion: where it was and how long the journal was then.
struct RetiredIndexEntry {
  std::uint32_t target_kind = 0;
  std::uint32_t index = 0;
  std::uint64_t journal_length = 0;
  RecordingIndexValue value;
  friend bool operator==(const RetiredIndexEntry&, const RetiredIndexEntry&) = default;
};

// (target kind << 32) | index.
[[nodiscard]] constexpr std::uint64_t recording_index_key(std::uint32_t target_kind,
                                                          std::uint32_t index) {
  return (std::uint64_t{target_kind} << 32) | index;
}

using RecordingHashIndex = std::unordered_map<std::uint64_t, RecordingIndexValue>;

}  // namespace tarnel::engine
