#pragma once
// The change log of a graph: a bounded ring of the changes committed to it, which consumers poll
// with a cursor (epoch, sequence number). The write path numbers each change it publishes with
// `next_seq` and advances it; the ring keeps at most `capacity` changes, dropping the oldest first,
// so it is always in increasing sequence order.
//
// Thread safety: every field below the mutex is guarded by it; readers take it once, copy what
// they need and release it before building anything from the copy.

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

enum class CdcOperation : std::uint8_t { Create, Update, Delete };
enum class CdcElement : std::uint8_t { Node, Relationship };
enum class CdcEnrichment : std::uint8_t { Off, Full };

using CdcProperties = std::vector<std::pair<std::string, Value>>;

// What a node looked like on one side of a change.
struct CdcNodeImage {
  Value title;
  std::vector<std::string> labels;
  CdcProperties properties;
};

// One committed change of a node or a relationship. The node fields are set for node changes,
// the relationship fields for relationship changes.
struct ChangeEvent {
  std::uint64_t seq = 0;
  CdcOperation operation = CdcOperation::Create;
  CdcElement element = CdcElement::Node;

  std::string node_type;
  Value node_id;
  std::optional<CdcNodeImage> node_before;
  std::optional<CdcNodeImage> node_after;

  std::string relationship_type;
  std::string src_type;
  Value src_id;
  std::string tgt_type;
  Value tgt_id;
  std::optional<CdcProperties> relationship_before;
  std::optional<CdcProperties> relationship_after;
};

inline constexpr std::uint64_t kDefaultCdcCapacity = 65536;

struct CdcLog {
  CdcLog(std::uint64_t epoch, std::uint64_t capacity, CdcEnrichment enrichment)
      : epoch(epoch), capacity(capacity), enrichment(enrichment) {}

  mutable std::mutex mutex;
  std::uint64_t epoch;           // guarded by mutex
  std::uint64_t next_seq = 1;    // guarded by mutex
  std::uint64_t capacity;        // guarded by mutex
  CdcEnrichment enrichment;      // guarded by mutex
  std::deque<ChangeEvent> ring;  // guarded by mutex; oldest first, at most `capacity` long
};

// Numbers `change` with the log's next sequence number, appends it and drops the oldest changes
// beyond the capacity; returns the number given.
std::uint64_t cdc_publish(CdcLog& log, ChangeEvent change);

}  // namespace tarnel::engine
