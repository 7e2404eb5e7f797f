#pragma once
// The error text of an edge or endpoint scan whose deadline passed.

namespace tarnel::engine {

inline constexpr char kQueryTimedOut[] = "Query timed out";

}  // namespace tarnel::engine
