/*
 * Turns running counts into either nullopt, meaning the caller may go on, or the finished refusal
 * text. A set max_work_units is compared first and replaces the safety ceiling entirely; the
 * ceiling is tried only without one, and not for work units. Row, subquery and size checks judge
 * just the numbers they are handed, while consumed items and held walks are totalled in atomics of
 * the shared WorkBudget. HeldWalks moves its part of those totals up and down through move_share
 * and takes it out again on destruction.
 */
#include "engine/graph/cypher/exec/work_budget.h"

#include <algorithm>

#include <fmt/format.h>

namespace tarnel::engine::cypher {
namespace {

constexpr std::string_view kRows = "rows";
constexpr std::string_view kCollectionItems = "collection items";
constexpr std::string_view kWorkUnits = "work units";

// `verb` is "produced" for rows and work units, "consumed" for collection items.
std::string budget_text(std::string_view verb, std::uint64_t count, std::string_view unit,
                        std::string_view operation, std::uint64_t budget) {
  return fmt::format(
      "Query {} {} {} while executing {}, exceeding the max_work_units budget of {}. Add a "
      "LIMIT clause or raise max_work_units.",
      verb, count, unit, operation, budget);
}

std::string ceiling_text(std::uint64_t count, std::string_view unit, std::string_view operation,
                         std::uint64_t ceiling) {
  return fmt::format(
      "Query materialized {} {} while executing {}, exceeding the safety ceiling of {} {} that "
      "applies when no max_work_units is set. Add a LIMIT clause, or set an explicit "
      "max_work_units (per query: max_work_units=\u2026; per graph or session: "
      "set_default_max_work_units(\u2026)) to choose your own ceiling.",
      count, unit, operation, ceiling, unit);
}

// Sets `share` of `total` to `held`; the new total.
std::uint64_t move_share(std::atomic<std::uint64_t>& total, std::uint64_t& share,
                         std::uint64_t held) {
  // The fetch calls return the value before the change, so the difference is applied once more to
  // get the new total. With a total of 20 and a share of 5, holding 8 gives 23 and holding 2 gives
  // 17. Branching on the larger side keeps the unsigned difference from wrapping.
  std::uint64_t now = 0;
  if (held >= share) {
    now = total.fetch_add(held - share, std::memory_order_relaxed) + (held - share);
  } else {
    now = total.fetch_sub(share - held, std::memory_order_relaxed) - (share - held);
  }
  share = held;
  return now;
}

}  // namespace

std::optional<MaterializationCeiling> materialization_ceiling_for(const WorkBudget& budget,
                                                                  std::string_view operation) {
  if (budget.max_work_units) return std::nullopt;
  return MaterializationCeiling{std::string(operation), kSafetyCeiling};
}

std::string format_materialization_ceiling_error(const MaterializationCeiling& ceiling,
                                                 std::uint64_t count) {
  return ceiling_text(count, kRows, ceiling.operation, ceiling.ceiling);
}

std::optional<std::string> budget_check_rows(const WorkBudget& budget, std::uint64_t current,
                                             std::uint64_t added, std::string_view operation) {
  std::uint64_t total = 0;
  // A wrapped sum would look small and pass the comparisons below, so overflow is refused first,
  // even without a set budget.
  if (__builtin_add_overflow(current, added, &total)) {
    return fmt::format("Query row count overflow while executing {}", operation);
  }
  if (budget.max_work_units) {
    // Reaching the limit exactly is allowed: with a budget of 100, 90 rows plus 10 pass, and 90
    // plus 11 are refused as 101.
    if (total > *budget.max_work_units) {
      return budget_text("produced", total, kRows, operation, *budget.max_work_units);
    }
    return std::nullopt;
  }
  if (total > kSafetyCeiling) return ceiling_text(total, kRows, operation, kSafetyCeiling);
  return std::nullopt;
}

std::optional<std::string> budget_check_consumed(WorkBudget& budget, std::uint64_t added,
                                                 std::string_view operation) {
  std::uint64_t old = budget.consumed.load(std::memory_order_relaxed);
  std::uint64_t total = 0;
  // A failed exchange reloads old, so the sum and its overflow test are redone against the current
  // counter. After the loop, total is the value this call itself stored, whatever other threads
  // add later.
  do {
    if (__builtin_add_overflow(old, added, &total)) {
      return fmt::format("Query {} overflow while executing {}", kCollectionItems, operation);
    }
  } while (!budget.consumed.compare_exchange_weak(old, total, std::memory_order_relaxed));
  if (budget.max_work_units) {
    if (total > *budget.max_work_units) {
      return budget_text("consumed", total, kCollectionItems, operation, *budget.max_work_units);
    }
    return std::nullopt;
  }
  if (total > kSafetyCeiling) {
    return ceiling_text(total, kCollectionItems, operation, kSafetyCeiling);
  }
  return std::nullopt;
}

std::optional<std::string> budget_check_count_subquery(const WorkBudget& budget,
                                                       std::uint64_t count) {
  constexpr std::string_view kOperation = "COUNT subquery";
  if (budget.max_work_units) {
    if (count > *budget.max_work_units) {
      return budget_text("produced", count, kRows, kOperation, *budget.max_work_units);
    }
    return std::nullopt;
  }
  if (count > kSafetyCeiling) return ceiling_text(count, kRows, kOperation, kSafetyCeiling);
  return std::nullopt;
}

std::optional<std::string> budget_check_range(const WorkBudget& budget, std::uint64_t elements) {
  return budget_check_work_units(budget, elements, "range()");
}

std::optional<std::string> budget_check_work_units(const WorkBudget& budget, std::uint64_t size,
                                                   std::string_view operation) {
  // Without a set budget any size passes, even one above kSafetyCeiling.
  if (budget.max_work_units && size > *budget.max_work_units) {
    return budget_text("produced", size, kWorkUnits, operation, *budget.max_work_units);
  }
  return std::nullopt;
}

HeldWalks::~HeldWalks() {
  if (budget_ == nullptr) return;
  // Only this object's own share is subtracted, because the totals also contain what other live
  // enumerations hold.
  if (walks_ != 0) budget_->walks_held.fetch_sub(walks_, std::memory_order_relaxed);
  if (results_ != 0) budget_->results_held.fetch_sub(results_, std::memory_order_relaxed);
}

std::optional<std::string> HeldWalks::hold(std::uint64_t walks, std::uint64_t results,
                                           std::string_view operation) {
  // Returning before the shares change leaves them at zero, so the destructor has nothing to give
  // back.
  if (budget_ == nullptr || !budget_->max_work_units) return std::nullopt;
  // Both shares are recorded before the check, so a refused hold still counts until the next call
  // or destruction. The check takes the larger figure, not the sum: 60 walks and 60 results pass a
  // budget of 100.
  const std::uint64_t walks_total = move_share(budget_->walks_held, walks_, walks);
  const std::uint64_t results_total = move_share(budget_->results_held, results_, results);
  // Checked against the own shares too: the total of another worker's moment may lag.
  return budget_check_work_units(*budget_, std::max({walks_total, walks, results_total, results}),
                                 operation);
}

}  // namespace tarnel::engine::cypher
