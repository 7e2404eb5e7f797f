#pragma once
// Reading decimal floating-point text the way a C parser would, independent of the process locale.

#include <optional>
#include <string_view>

namespace tarnel::engine {

// The double nearest to `text`, which must be a whole decimal float in the "C" locale's form
// ([digits][.digits][e[+-]digits], no sign, no spaces). Magnitudes beyond the double range give
// infinity and those below it give the nearest subnormal or zero, as strtod does; texts that are
// not such a number give none. The process locale never changes the answer.
[[nodiscard]] std::optional<double> read_decimal_double(std::string_view text);

}  // namespace tarnel::engine
