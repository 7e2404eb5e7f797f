#pragma once
// The catalog of the procedures a CALL clause can name: one fixed table of 61 entries, each with
// its canonical name, its other names, the one-line description that listings print and the
// columns it can YIELD. The table's order is part of the contract: listings follow it and a name
// resolves to the first entry that matches it.
//
// Names match without regard to ASCII letter case (every other byte, including each byte of a
// multi-byte character, must be identical). The table never changes at run time; every function
// here may be called from any thread.

#include <span>
#include <string_view>
#include <vector>

namespace tarnel::engine::cypher {

struct ProcedureInfo {
  std::string_view name;
  std::vector<std::string_view> aliases;
  std::string_view description;
  std::vector<std::string_view> yield_columns;
};

// The program that stamps the revision properties of a multi-revision code graph, as the
// `rev_diff` description and messages name it.
inline constexpr std::string_view kCodeGraphBuilderProgram = "codegraph";

// The 61 entries in table order.
[[nodiscard]] std::span<const ProcedureInfo> procedure_catalog();

// The entry `name` designates by its canonical name or an alias, the first in table order; none
// (nullptr) when no entry matches.
[[nodiscard]] const ProcedureInfo* find_procedure(std::string_view name);

// True when `name` designates one of the four procedures that change graph state: table.upsert,
// table.delete, db.cdc.enable and db.cdc.disable. Callers on read-only paths refuse such a CALL.
[[nodiscard]] bool procedure_is_mutating(std::string_view name);

}  // namespace tarnel::engine::cypher
