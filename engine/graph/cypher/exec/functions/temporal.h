#pragma once
// The inline temporal functions of the dispatcher: date, datetime, localdatetime, localtime, time,
// date_diff (alias datediff), duration, duration.between, add_days, add_months, add_years and
// date_truncate.
//
// DateTime values are calendar dates; Timestamp values are wall-clock readings without a zone,
// in UTC or local time as the function that made them says: datetime() gives local now, and a
// text with an offset becomes its UTC reading; localdatetime keeps the wall clock as written.
// There is no time-of-day value: time and localtime give "HH:MM:SS" text. Unparseable text and
// out-of-range results are Null; wrong argument counts and kinds and malformed duration maps are
// errors. The local offset is read from the system time zone on each call.

#include <span>
#include <string_view>

#include "engine/graph/cypher/exec/functions/function_dispatch.h"

namespace tarnel::engine::cypher {

// None when `name` is not one of these functions.
[[nodiscard]] FamilyOutcome inline_temporal_function(const CypherExecutor& executor,
                                                     std::string_view name,
                                                     std::span<const Expression> args,
                                                     const ResultRow& row);

}  // namespace tarnel::engine::cypher
