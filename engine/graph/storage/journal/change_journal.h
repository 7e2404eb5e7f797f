#pragma once
// The change journal of a graph: the events its writers append so that a change can be undone,
// and the sets of node and edge indexes those events touched.
//
// Event kinds are numbered in the journal's own order of kinds; the numbers are part of the
// journal's format and never change. A journal is owned by exactly one graph (Memory, Mapped or
// Forked); copies of a graph start without one, which `JournalSlot` encodes: copying a slot gives
// an empty slot.
//
// Thread safety: none; the journal is written inside the writer's exclusive access to its graph.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/storage/seeded_hash.h"
#include "engine/graph/storage/type_schema.h"

namespace tarnel::engine {

enum class JournalEventKind : std::uint32_t {
  NodeAdded = 0,
  EdgeAdded = 3,
  CellBeforeImage = 11,
  SchemaBeforeImage = 12,
};

struct NodeAddedEvent {
  std::uint32_t node = 0;
  InternedKey node_type;
};
struct EdgeAddedEvent {
  std::uint32_t edge = 0;
};
// One cell of a columnar row as it was before a change; no value: the row had none for the key.
struct CellBeforeImageEvent {
  std::uint32_t row = 0;
  InternedKey node_type;
  std::uint64_t property_key = 0;
  std::optional<Value> value;
};
// A column store's key set and column count before a change that could add columns.
struct SchemaBeforeImageEvent {
  InternedKey node_type;
  TypeSchemaHandle key_set;
  std::uint64_t column_count = 0;
};

using JournalEvent =
    std::variant<NodeAddedEvent, EdgeAddedEvent, CellBeforeImageEvent, SchemaBeforeImageEvent>;

[[nodiscard]] JournalEventKind journal_event_kind(const JournalEvent& event);

struct ChangeJournal {
  std::vector<JournalEvent> events;
  U32Set touched_nodes;
  U32Set touched_edges;
};

// Appends a node insertion and marks the node touched.
void journal_node_added(ChangeJournal& journal, std::uint32_t node, InternedKey node_type);
// Appends an edge insertion and marks the edge touched.
void journal_edge_added(ChangeJournal& journal, std::uint32_t edge);

// The optional, exclusively owned journal of a graph. Copying yields an empty slot, so a graph
// copied for copy-on-write never inherits its original's journal; moving hands the journal over.
class JournalSlot {
 public:
  JournalSlot() = default;
  explicit JournalSlot(std::unique_ptr<ChangeJournal> journal) : journal_(std::move(journal)) {}
  JournalSlot(const JournalSlot&) {}
  JournalSlot& operator=(const JournalSlot&) {
    journal_.reset();
    return *this;
  }
  JournalSlot(JournalSlot&&) noexcept = default;
  JournalSlot& operator=(JournalSlot&&) noexcept = default;

  [[nodiscard]] ChangeJournal* get() const { return journal_.get(); }
  [[nodiscard]] explicit operator bool() const { return journal_ != nullptr; }

 private:
  std::unique_ptr<ChangeJournal> journal_;
};

}  // namespace tarnel::engine
