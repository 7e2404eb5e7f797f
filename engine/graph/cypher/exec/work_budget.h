#pragma once
// The work-unit budget of a query run and the checks that bound it while the run works.
//
// `max_work_units` is the caller's limit; without it a safety ceiling of 10,000,000 applies to
// rows and collection items (never to "work units", which are checked only against a set budget).
// Each check is a pure function of its arguments except `budget_check_consumed`, which adds to the
// query-wide `consumed` counter. A nested executor shares its parent's budget, so one limit covers
// the whole query.
//
// Thread safety: `consumed` changes only by atomic compare-and-swap; the limit is read-only during
// the run. Two threads near the limit may both pass or both fail, but no addition is lost.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::engine::cypher {

inline constexpr std::uint64_t kSafetyCeiling = 10'000'000;

struct WorkBudget {
  std::optional<std::uint64_t> max_work_units;
  std::atomic<std::uint64_t> consumed{0};
  // The partial walks that the query's variable-length enumerations hold at once, on every
  // worker together, and the results they hold for their callers: each takes memory as a row
  // does, so one budget bounds them all.
  mutable std::atomic<std::uint64_t> walks_held{0};
  mutable std::atomic<std::uint64_t> results_held{0};

  WorkBudget() = default;
  explicit WorkBudget(std::optional<std::uint64_t> max) : max_work_units(max) {}
};

// The safety ceiling that a parallel scan, the pattern matcher or the pattern executor applies to
// the rows it materialises: passed only when no `max_work_units` is set.
struct MaterializationCeiling {
  std::string operation;
  std::uint64_t ceiling = kSafetyCeiling;
};

// The ceiling record for `operation` when the budget sets no limit, else none.
[[nodiscard]] std::optional<MaterializationCeiling> materialization_ceiling_for(
    const WorkBudget& budget, std::string_view operation);

// The safety-ceiling text for a materialised total above the record's ceiling. Callers compare.
[[nodiscard]] std::string format_materialization_ceiling_error(
    const MaterializationCeiling& ceiling, std::uint64_t count);

// Checks a per-operation running row count (before the addition) plus `added` rows.
[[nodiscard]] std::optional<std::string> budget_check_rows(const WorkBudget& budget,
                                                           std::uint64_t current,
                                                           std::uint64_t added,
                                                           std::string_view operation);

// Adds `added` collection items to the query-wide counter and checks the new total. The counter
// keeps the addition even when the check fails; an addition that would overflow is not made.
[[nodiscard]] std::optional<std::string> budget_check_consumed(WorkBudget& budget,
                                                               std::uint64_t added,
                                                               std::string_view operation);

[[nodiscard]] std::optional<std::string> budget_check_count_subquery(const WorkBudget& budget,
                                                                     std::uint64_t count);

// range(): only a set budget bounds it here.
[[nodiscard]] std::optional<std::string> budget_check_range(const WorkBudget& budget,
                                                            std::uint64_t elements);

// The "work units" pre-check of a scan or expansion whose size is known in advance.
[[nodiscard]] std::optional<std::string> budget_check_work_units(const WorkBudget& budget,
                                                                 std::uint64_t size,
                                                                 std::string_view operation);

// One enumeration's share of the query's `walks_held` and `results_held`, given back when it
// ends.
class HeldWalks {
 public:
  // None: an unbudgeted run, where nothing is counted.
  explicit HeldWalks(const WorkBudget* budget) : budget_(budget) {}
  ~HeldWalks();
  HeldWalks(const HeldWalks&) = delete;
  HeldWalks& operator=(const HeldWalks&) = delete;

  // Sets the shares to `walks` and `results` and checks the query's totals: the "work units"
  // refusal of `operation` when either exceeds `max_work_units`.
  [[nodiscard]] std::optional<std::string> hold(std::uint64_t walks, std::uint64_t results,
                                                std::string_view operation);

 private:
  const WorkBudget* budget_;
  std::uint64_t walks_ = 0;
  std::uint64_t results_ = 0;
};

}  // namespace tarnel::engine::cypher
