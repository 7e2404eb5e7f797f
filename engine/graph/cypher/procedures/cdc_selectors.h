#pragma once
// The filters of db.cdc.query: each selector map is a conjunction of constraints on one change,
// and a change passes the list when any selector matches it (no selectors: every change passes).
// A selector with a node-only key never matches a relationship change and one with a
// relationship-only key never matches a node change.
//
// Pure functions; any thread may call them.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cdc/cdc_log.h"

namespace tarnel::engine::cypher {

struct CdcSelector {
  std::optional<CdcElement> element;
  std::optional<CdcOperation> operation;
  std::optional<std::string> node_type;
  std::optional<std::string> relationship_type;
  std::optional<std::string> src_type;
  std::optional<std::string> tgt_type;
  std::optional<Value> node_id;
  std::optional<Value> src_id;
  std::optional<Value> tgt_id;
  std::optional<std::vector<std::string>> labels;
  std::optional<std::vector<std::string>> changes_to;
};

// The "selectors" value (not Null) as selectors, or the message refusing its first bad entry.
[[nodiscard]] Result<std::vector<CdcSelector>, std::string> parse_cdc_selectors(const Value& value);

// One selector map; its keys are read in the map's order and the first refused key ends it.
[[nodiscard]] Result<CdcSelector, std::string> parse_cdc_selector_map(const Value& entry);

// The texts of a `labels` or `changesTo` value: a non-empty list of Strings.
[[nodiscard]] Result<std::vector<std::string>, std::string> parse_selector_string_list(
    std::string_view key, const Value& value);

// Ids and property values compare structurally (`value_eq`: Int64 1 and Float64 1.0 differ). A
// node change's labels are its after-image's, else its before-image's; with neither image a
// `labels` selector does not match.
[[nodiscard]] bool cdc_selector_matches(const CdcSelector& selector, const ChangeEvent& change);

// A lazy walk over retained changes: the events in [next, end) that pass the selectors (any one
// matching; none given passes every event), at most `take` of them.
struct ChangeSelection {
  std::deque<ChangeEvent>::const_iterator next;
  std::deque<ChangeEvent>::const_iterator end;
  std::uint64_t take = 0;
  std::span<const CdcSelector> selectors;
};

// A copy of the next selected change, or none once `take` is used up or the events run out.
// Events after the one returned are not examined.
[[nodiscard]] std::optional<ChangeEvent> next_selected_change(ChangeSelection& selection);

}  // namespace tarnel::engine::cypher
