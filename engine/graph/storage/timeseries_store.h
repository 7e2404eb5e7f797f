#pragma once
// Time series stored with a graph: per (node index, series key), its points in stored order.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarnel::engine {

struct TimeseriesPoint {
  std::int64_t time = 0;
  double value = 0;
  friend bool operator==(const TimeseriesPoint&, const TimeseriesPoint&) = default;
};

using TimeseriesStore =
    std::map<std::pair<std::uint32_t, std::string>, std::vector<TimeseriesPoint>>;

}  // namespace tarnel::engine
