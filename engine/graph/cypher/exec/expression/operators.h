#pragma once
// The two-operand operators +, -, *, /, % and || on evaluated values, and the running minimum and
// maximum of aggregation.
//
// Integers are 64-bit and every integer result is checked: a result that does not fit is an error
// naming the operation and both operands, never a wrap-around; so are integer division and
// remainder by zero and duration components that leave their 32- or 64-bit range. Mixed numbers
// are added, subtracted, multiplied and divided as floats (a UniqueId counting as its value); a
// float divisor or remainder of zero gives Null. + also joins lists and texts and shifts dates and
// timestamps by days and durations (a duration's months count as 30 days each); - also gives the
// duration between two dates or two timestamps. Every combination without a meaning gives Null.
// A joined text or list above the 256 MiB collection safety limit is an error, not an allocation
// that could end the process.
//
// Pure functions of their operands; safe from any thread. Errors are the operator's own texts.

#include <compare>
#include <optional>
#include <string>

#include "engine/base/result.h"
#include "engine/datatypes/value.h"

namespace tarnel::engine::cypher {

enum class BinaryOperator : std::uint8_t { Add, Subtract, Multiply, Divide, Modulo, Concat };

[[nodiscard]] Result<Value, std::string> value_add(const Value& left, const Value& right);
[[nodiscard]] Result<Value, std::string> value_subtract(const Value& left, const Value& right);
[[nodiscard]] Result<Value, std::string> value_multiply(const Value& left, const Value& right);
[[nodiscard]] Result<Value, std::string> value_divide(const Value& left, const Value& right);
[[nodiscard]] Result<Value, std::string> value_modulo(const Value& left, const Value& right);

// a || b: Null when either side is Null, else the two text forms joined (text_form.h).
[[nodiscard]] Value concat_values_as_strings(const Value& left, const Value& right);

// One of the six operators.
[[nodiscard]] Result<Value, std::string> apply_binary_operator(BinaryOperator op, const Value& left,
                                                               const Value& right);

// A total order of values, as aggregation sorts them.
using ValueTotalOrder = std::strong_ordering (*)(const Value& a, const Value& b);

// The running minimum (wanted: less) or maximum (wanted: greater) after offering `candidate`:
// the candidate when nothing is held or when it compares to the held value exactly as wanted by
// `order`; otherwise the held value, so of equal values the earlier one stays.
[[nodiscard]] Value aggregate_extremum_update(std::optional<Value> current, Value candidate,
                                              std::strong_ordering wanted, ValueTotalOrder order);

}  // namespace tarnel::engine::cypher
