#pragma once
// UNWIND: each input row is repeated once per element of a list, the alias bound to the element
// among the row's projected values. Null and the empty list drop the row; any other non-list
// value gives one row. A text that spells a list ("[1, 'a', null]", as property values often
// store lists) is split and read element by element, one level deep: nested lists and maps stay
// texts, quoted texts lose their quotes without unescaping, and anything unreadable is kept as
// the text itself.
//
// The deadline and the cancel flag are tested before the clause, at every 4,096th input row and
// at every 4,096th element of a list. A list longer than `max_work_units` fails before any of it
// is emitted; the rows produced count against the row budget ("UNWIND"). The last element takes
// the row itself rather than a copy; with `consume_source` the list is moved out of the row. With
// a `row_cap` no more rows are made than the cap, though every list is evaluated and counted.

#include <optional>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The elements of a list-shaped text, or none when the text does not spell a list.
[[nodiscard]] std::optional<std::vector<Value>> parse_unwind_list_text(std::string_view text);

// The input's columns pass through; `deferred_items` are dropped.
[[nodiscard]] Result<RowSet, EngineError> execute_unwind(const CypherExecutor& executor,
                                                         const UnwindClause& clause, RowSet input);

}  // namespace tarnel::engine::cypher
