#pragma once
// The two calculation kernels, as pure functions of a captured input: the directed degree of every
// captured node (in, out, total) and the weakly connected components of the captured subgraph
// (component label and size). The input is the sorted node identities and the relation records as
// pairs of positions into them; a kernel returns one fixed-width row per node position, in node
// order. Text is made only later, when the rows become frozen columns (calculations.h).
//
// Degrees count relation records: parallel records each count, and a self-loop adds one in and one
// out. Components ignore direction; labels run from 1 in ascending order of each component's
// smallest node identity, and a node without relations is a component of its own.
//
// Every failure is a plain sentence; no partial rows are returned. Pure functions: the only outside
// state read is the monotonic clock, against the optional work deadline, and the stop flag beside
// it (work_stop.h).

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/call_deadline.h"

namespace tarnel::visual {

inline constexpr std::size_t kCalculationMaxNodes = 5000;
inline constexpr std::size_t kCalculationMaxRelations = 20000;

inline constexpr std::string_view kCalculationDeadlineMessage =
    "visible-subset calculation exceeded its work deadline";

struct CalculationInput {
  // Engine node indexes, strictly ascending.
  std::vector<std::uint32_t> nodes;
  // (source position, target position) into `nodes`, in capture order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> relations;
};

using DegreeRow = std::array<std::uint32_t, 3>;     // in, out, total
using ComponentRow = std::array<std::uint32_t, 2>;  // component_id, component_size

// Nothing when the deadline has not been reached and the stop flag is not set; the deadline text
// once the clock is at or past the deadline, else "Query cancelled" once the flag is set. No
// deadline and no flag never fail.
[[nodiscard]] std::expected<void, std::string> calculation_deadline_check(
    const engine::CallDeadline& deadline);

// The input's bounds, order and positions, checked in that order.
[[nodiscard]] std::expected<void, std::string> calculation_input_check(
    const CalculationInput& input);

// Expects an input that passed `calculation_input_check`.
[[nodiscard]] std::expected<std::vector<DegreeRow>, std::string> degree_kernel(
    const CalculationInput& input, const engine::CallDeadline& deadline);

// Expects an input that passed `calculation_input_check`.
[[nodiscard]] std::expected<std::vector<ComponentRow>, std::string> weak_components_kernel(
    const CalculationInput& input, const engine::CallDeadline& deadline);

}  // namespace tarnel::visual
