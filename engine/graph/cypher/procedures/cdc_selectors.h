#pragma once
// The filters of db.cdc.query: each selector map is a conjunction of constraints on one change,
// and a change passes the list when any selector matches it (no selectors: every change passes).
// A selector with a node-only key never matches a relationship change and one with a
// relationship-only key never matches a node change.
//
// Pure functions; any thread may call them.

#include <optional>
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

[[nodiscard]] bool cdc_selector_matches(const CdcSelector& selector, const ChangeEvent& change);

// True when no selectors are given or at least one matches.
[[nodiscard]] bool cdc_selectors_pass(const std::vector<CdcSelector>& selectors,
                                      const ChangeEvent& change);

}  // namespace tarnel::engine::cypher
