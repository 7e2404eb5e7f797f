/*
 * Runs the ts_* calls: the function name picks a handler, the first argument is resolved to one
 * stored channel of the row's node, and date arguments become whole-day periods that are binary
 * searched into that channel. Six names share a route that reduces an index range to one value or
 * a list; the others look up single observations. The handlers check arity first, then the
 * channel, then the dates, so the earliest failure decides the message. Points are borrowed from
 * the graph's store through a pointer and never changed here.
 */
#include "engine/graph/cypher/exec/functions/timeseries.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/datatypes/calendar.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/functions/family_support.h"
#include "engine/graph/cypher/exec/functions/temporal_parse.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

using Args = std::span<const Expression>;
using Points = std::vector<TimeseriesPoint>;

// Limit on integer years in both directions, tested before any date is built: 262'143 goes on to
// temporal_date, 262'144 is reported as an invalid year.
constexpr std::int64_t kMaxTimeseriesYear = 262'143;

// T appears only in the return type, so callers have to spell it out; it cannot be deduced from
// the message.
template <class T>
Result<T, EngineError> ts_error(std::string message) {
  return std::unexpected(EngineError::execution(std::move(message)));
}

bool is_gap(double v) { return !std::isfinite(v); }

// The channel named by the first argument, after the checks on the variable, its node, the
// channel and the node's type.
Result<const Points*, EngineError> resolve_ts_channel(const CypherExecutor& ex,
                                                      const Expression& arg, const ResultRow& row) {
  const auto* access = arg.as<Expression::PropertyAccess>();
  if (access == nullptr) {
    return ts_error<const Points*>(
        "ts_*() first argument must be a property access (e.g. n.channel)");
  }
  const std::uint32_t* node = row.node_binding(access->variable);
  if (node == nullptr) {
    return ts_error<const Points*>(
        fmt::format("ts_*(): variable '{}' is not bound to a node", access->variable));
  }
  const DirGraph& graph = ex.graph();
  const TimeseriesStore& store = graph.timeseries;
  // Store keys are (node, channel) pairs in order, and std::string() sorts before any other name,
  // so this lands on the node's first channel if it has one. Otherwise it lands on a later node's
  // entry or on end(), which the next test tells apart; end() is checked first because it must not
  // be dereferenced.
  const auto first = store.lower_bound({*node, std::string()});
  if (first == store.end() || first->first.first != *node) {
    return ts_error<const Points*>(
        fmt::format("ts_*(): node '{}' has no timeseries data", access->variable));
  }
  const auto channel = store.find({*node, access->property});
  if (channel == store.end()) {
    // A node's channels are adjacent in the store, so walking on from `first` until the node
    // changes lists them in key order, for example ["gas", "oil"].
    std::string available = "[";
    for (auto it = first; it != store.end() && it->first.first == *node; ++it) {
      if (it != first) available += ", ";
      fmt::format_to(std::back_inserter(available), "\"{}\"", it->first.second);
    }
    available += "]";
    return ts_error<const Points*>(
        fmt::format("ts_*(): channel '{}' not found on node '{}'. Available: {}", access->property,
                    access->variable, available));
  }
  // Having a series does not prove that the backend still resolves the node, so that is asked
  // separately. It comes after the channel checks: an unresolved node without series is reported
  // as having no timeseries data.
  if (!storage_resolve_node(graph.backend, *node)) {
    return ts_error<const Points*>("ts_*(): node not found in graph");
  }
  const std::optional<InternedKey> type_key = backend_node_type(graph.backend, *node);
  // Stays empty when the node has no type key or the key has no name; the configuration lookup
  // then runs with the empty name, and a failure prints it as ''.
  std::string type;
  if (type_key) {
    if (const auto name = graph.interner.resolve(*type_key)) type = *name;
  }
  if (!graph.declarations.timeseries_configs.contains(type)) {
    return ts_error<const Points*>(
        fmt::format("ts_*(): no timeseries config for node type '{}'", type));
  }
  // Points into the store's own entry, so the result is usable only while that entry stays in
  // place; callers keep it across the evaluation of their date arguments.
  return &channel->second;
}

// A period of whole days, first to last inclusive.
struct Period {
  // Both are day numbers on the same scale as TimeseriesPoint::time, so they compare directly with
  // points. A single day has first == last.
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// Evaluates a date argument and widens it to the days it covers: 2020 becomes 2020-01-01 to
// 2020-12-31, and '2020-2' becomes 2020-02-01 to 2020-02-29. Null yields an empty optional rather
// than an error, and the caller decides its meaning: an open bound for the range functions, a Null
// result for ts_at and ts_delta.
Result<std::optional<Period>, EngineError> ts_date_argument(const CypherExecutor& ex,
                                                            const Expression& arg,
                                                            const ResultRow& row) {
  using Out = std::optional<Period>;
  TARNEL_TRY(const Value v, evaluate_expression(ex, arg, row));
  switch (v.kind()) {
    case ValueKind::Null:
      return Out{};
    case ValueKind::Int64: {
      const std::int64_t year = v.as_int64();
      // A year outside the limit and one that temporal_date refuses both leave `start` empty, so
      // they share one message.
      const auto start = year >= -kMaxTimeseriesYear && year <= kMaxTimeseriesYear
                             ? temporal_date(year, 1, 1)
                             : std::nullopt;
      if (!start) return ts_error<Out>(fmt::format("ts_*() invalid year: {}", year));
      return Out{Period{start->days, date_period_end(*start, DatePrecision::Year).days}};
    }
    case ValueKind::String: {
      auto key = parse_date_text(v.as_string());
      // The parser's own message is passed on as it is, without a ts_*() prefix.
      if (!key) return ts_error<Out>(std::move(key.error()));
      return Out{Period{key->date.days, date_period_end(key->date, key->precision).days}};
    }
    case ValueKind::DateTime:
      // Only the day part counts; a time of day in the value has no influence on the period.
      return Out{Period{v.as_date_time().days, v.as_date_time().days}};
    default:
      return ts_error<Out>(
          fmt::format("ts_*() date argument must be a string, integer, date, or null, got {}",
                      debug_string(v)));
  }
}

// The first point on or after `day`, and the first point after `day`.
std::size_t lower_index(const Points& points, std::int64_t day) {
  // Relies on ascending times. With upper_index it forms a half-open range: for points on days 10,
  // 20, 20 and 30, lower_index(20) is 1 and upper_index(20) is 3, which selects both points of day
  // 20. Either function returns points.size() when no point qualifies, so check before indexing.
  return static_cast<std::size_t>(
      std::partition_point(points.begin(), points.end(),
                           [day](const TimeseriesPoint& p) { return p.time < day; }) -
      points.begin());
}
std::size_t upper_index(const Points& points, std::int64_t day) {
  return static_cast<std::size_t>(
      std::partition_point(points.begin(), points.end(),
                           [day](const TimeseriesPoint& p) { return p.time <= day; }) -
      points.begin());
}

// Half-open positions in a channel. ts_index_range hands them out with begin <= end, and aggregate
// depends on that when it subtracts them.
struct IndexRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The points selected by the optional start and end arguments (args[1], args[2]).
Result<IndexRange, EngineError> ts_index_range(const CypherExecutor& ex, const Points& points,
                                               Args args, const ResultRow& row) {
  IndexRange range{0, points.size()};
  // A lone date argument supplies both bounds: '2020' selects the points of 2020, not those from
  // 2020 onwards. For an open end, pass Null as the third argument.
  if (args.size() == 2) {
    TARNEL_TRY(const std::optional<Period> period, ts_date_argument(ex, args[1], row));
    if (period) range = {lower_index(points, period->first), upper_index(points, period->last)};
  } else if (args.size() == 3) {
    TARNEL_TRY(const std::optional<Period> start, ts_date_argument(ex, args[1], row));
    TARNEL_TRY(const std::optional<Period> end, ts_date_argument(ex, args[2], row));
    // The start period contributes its first day and the end period its last, so '2019-12' with
    // '2020-2' covers 2019-12-01 to 2020-02-29.
    if (start) range.begin = lower_index(points, start->first);
    if (end) range.end = upper_index(points, end->last);
  }
  // A start later than the end can put begin past end. Collapsing it to an empty range keeps the
  // unsigned end - begin in aggregate from wrapping to a huge reserve.
  if (range.begin > range.end) range.begin = range.end;
  return range;
}

// Point times are 64-bit but Date holds a 32-bit day, so a day outside that range is written as
// its plain number instead of being narrowed to a different date.
Value date_key_text(std::int64_t day) {
  if (day >= std::numeric_limits<std::int32_t>::min() &&
      day <= std::numeric_limits<std::int32_t>::max()) {
    return Value::string(format_date(Date{static_cast<std::int32_t>(day)}, "%Y-%m-%d"));
  }
  return Value::string(fmt::format("{}", day));
}

EvalResult aggregate(std::string_view name, const Points& points, IndexRange range) {
  // The series keeps gaps as entries with a Null value, so its length can exceed ts_count over the
  // same range, which leaves gaps out.
  if (name == "ts_series") {
    std::vector<Value> items;
    items.reserve(range.end - range.begin);
    for (std::size_t i = range.begin; i < range.end; ++i) {
      const double v = points[i].value;
      std::vector<PropEntry> entries;
      entries.push_back({"time", date_key_text(points[i].time)});
      entries.push_back({"value", is_gap(v) ? Value::null() : Value::float64(v)});
      items.push_back(Value::map(prop_map_from_pairs(std::move(entries))));
    }
    return Value::list(std::move(items));
  }
  // -0.0 is the neutral start for floating-point addition: -0.0 + -0.0 stays -0.0, whereas 0.0 +
  // -0.0 gives 0.0. ts_sum over no readings therefore returns -0.0, which compares equal to zero,
  // and not Null.
  double sum = name == "ts_sum" ? -0.0 : 0.0;
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  std::int64_t count = 0;
  for (std::size_t i = range.begin; i < range.end; ++i) {
    const double v = points[i].value;
    if (is_gap(v)) continue;
    sum += v;
    low = std::min(low, v);
    high = std::max(high, v);
    ++count;
  }
  if (name == "ts_sum") return Value::float64(sum);
  if (name == "ts_count") return Value::int64(count);
  if (name == "ts_avg") {
    if (count == 0) return Value::null();
    const double mean = sum / static_cast<double>(count);
    return std::isnan(mean) ? Value::null() : Value::float64(mean);
  }
  // Only ts_min and ts_max get this far. Gaps were skipped, so an infinite extreme can only be the
  // untouched starting value, meaning that no reading was found.
  const double extreme = name == "ts_min" ? low : high;
  return std::isinf(extreme) ? Value::null() : Value::float64(extreme);
}

EvalResult range_call(const CypherExecutor& ex, std::string_view name, Args args,
                      const ResultRow& row) {
  // Besides reporting arity, this guarantees that args[0] exists and that ts_index_range sees no
  // more than three arguments.
  if (args.empty() || args.size() > 3) {
    return function_error(
        fmt::format("{}() requires 1-3 arguments: (n.channel [, 'start'] [, 'end'])", name));
  }
  TARNEL_TRY(const Points* points, resolve_ts_channel(ex, args[0], row));
  TARNEL_TRY(const IndexRange range, ts_index_range(ex, *points, args, row));
  return aggregate(name, *points, range);
}

EvalResult end_call(const CypherExecutor& ex, std::string_view name, Args args,
                    const ResultRow& row) {
  const bool first = name == "ts_first";
  if (args.size() != 1) {
    return function_error(first ? "ts_first() requires 1 argument: (n.channel)"
                                : "ts_last() requires 1 argument: (n.channel)");
  }
  TARNEL_TRY(const Points* points, resolve_ts_channel(ex, args[0], row));
  // Gaps are stepped over from the chosen end: for NaN, 4, 7, NaN, ts_first gives 4 and ts_last
  // gives 7. A channel that is empty or all gaps gives Null.
  const auto found = [](const TimeseriesPoint& p) { return !is_gap(p.value); };
  if (first) {
    const auto it = std::find_if(points->begin(), points->end(), found);
    return it == points->end() ? Value::null() : Value::float64(it->value);
  }
  const auto it = std::find_if(points->rbegin(), points->rend(), found);
  return it == points->rend() ? Value::null() : Value::float64(it->value);
}

EvalResult at_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 2) {
    return function_error("ts_at() requires 2 arguments: (n.channel, '2020-2')");
  }
  TARNEL_TRY(const Points* points, resolve_ts_channel(ex, args[0], row));
  TARNEL_TRY(const std::optional<Period> period, ts_date_argument(ex, args[1], row));
  if (!period) return Value::null();
  // Only a point dated exactly on the period's first day matches: '2020-2' finds one on 2020-02-01
  // but not one on 2020-02-15. ts_delta is looser and accepts a point anywhere in the period.
  const std::size_t i = lower_index(*points, period->first);
  if (i == points->size() || (*points)[i].time != period->first || is_gap((*points)[i].value)) {
    return Value::null();
  }
  return Value::float64((*points)[i].value);
}

// The first observation within the period, unless it is a gap.
std::optional<double> value_in(const Points& points, const Period& period) {
  // The search does not move past a gap: if the period's first point is NaN and the next is 5, the
  // result is still empty. Being below upper_index also proves that i is a valid index.
  const std::size_t i = lower_index(points, period.first);
  if (i >= upper_index(points, period.last) || is_gap(points[i].value)) return std::nullopt;
  return points[i].value;
}

EvalResult delta_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 3) {
    return function_error("ts_delta() requires 3 arguments: (n.channel, '2019-12', '2021-1')");
  }
  TARNEL_TRY(const Points* points, resolve_ts_channel(ex, args[0], row));
  TARNEL_TRY(const std::optional<Period> from, ts_date_argument(ex, args[1], row));
  TARNEL_TRY(const std::optional<Period> to, ts_date_argument(ex, args[2], row));
  // Tested only after both dates were evaluated, so an invalid third argument is an error even
  // when the second is Null.
  if (!from || !to) return Value::null();
  const std::optional<double> a = value_in(*points, *from);
  const std::optional<double> b = value_in(*points, *to);
  if (!a || !b) return Value::null();
  // The sign follows argument order, not time: with 10 in the first period and 14 in the second
  // the result is 4, and swapping the dates gives -4.
  return Value::float64(*b - *a);
}

}  // namespace

FamilyOutcome timeseries_function(const CypherExecutor& executor, std::string_view name, Args args,
                                  const ResultRow& row) {
  // A name added to this list also needs its own branch in aggregate, where whatever is left over
  // is treated as ts_max; end_call likewise treats every name but ts_first as ts_last.
  if (name == "ts_sum" || name == "ts_avg" || name == "ts_min" || name == "ts_max" ||
      name == "ts_count" || name == "ts_series") {
    return range_call(executor, name, args, row);
  }
  if (name == "ts_first" || name == "ts_last") return end_call(executor, name, args, row);
  if (name == "ts_at") return at_call(executor, args, row);
  if (name == "ts_delta") return delta_call(executor, args, row);
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
