#pragma once
// `TriBool`: the three-valued truth of a condition. Unknown is the answer of a comparison with
// Null and of an ordering between values without a common order; a row passes a filter only on
// True.

#include <cstdint>

namespace tarnel::engine::cypher {

enum class TriBool : std::uint8_t { False = 0, True = 1, Unknown = 2 };

[[nodiscard]] constexpr TriBool tri_bool(bool b) { return b ? TriBool::True : TriBool::False; }

[[nodiscard]] constexpr TriBool tri_not(TriBool t) {
  switch (t) {
    case TriBool::False:
      return TriBool::True;
    case TriBool::True:
      return TriBool::False;
    case TriBool::Unknown:
      return TriBool::Unknown;
  }
  return TriBool::Unknown;
}

}  // namespace tarnel::engine::cypher
