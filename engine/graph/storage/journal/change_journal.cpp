/*
 * Translates a journal event into its format number and appends insertion events, each paired with
 * an entry in the matching touched set.
 */
#include "engine/graph/storage/journal/change_journal.h"

namespace tarnel::engine {

JournalEventKind journal_event_kind(const JournalEvent& event) {
  // Cases follow the alternative order in `JournalEvent`, not the enum's values: index 1 gives
  // `EdgeAdded`, which is numbered 3.
  switch (event.index()) {
    case 0:
      return JournalEventKind::NodeAdded;
    case 1:
      return JournalEventKind::EdgeAdded;
    case 2:
      return JournalEventKind::CellBeforeImage;
    default:
      return JournalEventKind::SchemaBeforeImage;
  }
}

void journal_node_added(ChangeJournal& journal, std::uint32_t node, InternedKey node_type) {
  journal.events.emplace_back(NodeAddedEvent{node, node_type});
  journal.touched_nodes.insert(node);
}

void journal_edge_added(ChangeJournal& journal, std::uint32_t edge) {
  journal.events.emplace_back(EdgeAddedEvent{edge});
  journal.touched_edges.insert(edge);
}

}  // namespace tarnel::engine
