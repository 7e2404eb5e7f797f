/*
 * Meters what is copied out of a graph against the caller's `CaptureBudget`. A charge tests the
 * deadline and the stop flag, adds to the running totals, then tests the limits. A value is walked
 * recursively and charged whole before it is copied, so a refused value is not copied at all.
 * Totals are not rolled back on failure, so a budget past a limit refuses later charges too.
 */
#include "visual-core/output/capture_budget.h"

#include <cmath>
#include <limits>
#include <utility>

#include "engine/base/result.h"
#include "engine/graph/cypher/exec/query_stop.h"

namespace tarnel::visual {

namespace {

std::uint64_t budget_saturating_add(std::uint64_t a, std::uint64_t b) {
  // Tested by subtraction because `a + b` itself could wrap round to a small total that passes the
  // limit.
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

std::uint64_t budget_saturating_mul(std::uint64_t a, std::uint64_t b) {
  // The zero test comes first to keep the division defined; a zero factor falls through to a
  // product of 0.
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return a * b;
}

// The values a list or map may still spend.
std::uint64_t budget_values_left(const CaptureBudget& budget) {
  // Returns 0 at or past the limit, where the unsigned subtraction would otherwise wrap to a huge
  // allowance.
  return budget.values >= kCaptureValueLimit ? 0 : kCaptureValueLimit - budget.values;
}

}  // namespace

CaptureStop capture_stop_from_now(std::optional<engine::CancelFlag> stop) {
  return CaptureStop{CaptureClock::now() + kCaptureWorkTime, std::move(stop)};
}

// When both the deadline has passed and the flag is set, the deadline message is the one reported.
// Without a stop flag only the clock counts.
std::expected<void, std::string> capture_deadline_check(const CaptureStop& stop) {
  if (CaptureClock::now() >= stop.deadline) {
    return std::unexpected(std::string(kCaptureDeadlineMessage));
  }
  if (stop.stop && stop.stop->is_cancelled()) {
    return std::unexpected(std::string(engine::cypher::kQueryCancelled));
  }
  return {};
}

std::expected<void, std::string> capture_charge(CaptureBudget& budget, std::uint64_t bytes,
                                                std::uint64_t estimate) {
  TARNEL_TRY_VOID(capture_deadline_check(budget.stop));
  budget.values += 1;
  budget.bytes = budget_saturating_add(budget.bytes, bytes);
  budget.estimate = budget_saturating_add(budget.estimate, estimate);
  // The totals already include this charge and the limits are inclusive: the 1,000,000th charge
  // passes and the next one fails.
  if (budget.values > kCaptureValueLimit || budget.bytes > kCaptureByteLimit) {
    return std::unexpected(std::string(kCaptureBudgetMessage));
  }
  return {};
}

std::expected<void, std::string> capture_charge_text(CaptureBudget& budget, std::size_t length) {
  // Ten bytes of text cost 74 bytes and 424 estimate, and count as one value.
  const std::uint64_t n = length;
  return capture_charge(budget, budget_saturating_add(n, 64),
                        budget_saturating_add(budget_saturating_mul(n, 36), 64));
}

std::expected<void, std::string> capture_check_value(CaptureBudget& budget,
                                                     const engine::Value& value,
                                                     std::uint32_t depth) {
  using engine::ValueKind;
  // Also bounds the recursion below: depth 32 is admitted, 33 is refused before it is charged.
  if (depth > kCaptureMaxDepth) {
    return std::unexpected(std::string("output property nesting exceeds 32 levels"));
  }
  // Paid by containers and scalars alike. A string pays again for its text, so a 10-byte string
  // costs 64 + 74 = 138 bytes and two values.
  TARNEL_TRY_VOID(capture_charge(budget, 64, 128));
  switch (value.kind()) {
    case ValueKind::Float64:
      if (!std::isfinite(value.as_float64())) {
        return std::unexpected(std::string("output contains a non-finite number"));
      }
      return {};
    case ValueKind::String:
      return capture_charge_text(budget, value.as_string().size());
    case ValueKind::Point: {
      const engine::Point& point = value.as_point();
      if (!std::isfinite(point.lat) || !std::isfinite(point.lon)) {
        return std::unexpected(std::string("output contains a non-finite coordinate"));
      }
      return {};
    }
    case ValueKind::NodeRef:
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
      return std::unexpected(
          std::string("graph-valued properties cannot be exported as source attributes"));
    case ValueKind::List: {
      const auto& items = value.as_list();
      // An item costs at least one charge, so a list longer than the allowance is refused before
      // any item is walked.
      if (items.size() > budget_values_left(budget)) {
        return std::unexpected(std::string("output list exceeds remaining value budget"));
      }
      for (const engine::Value& item : items) {
        TARNEL_TRY_VOID(capture_check_value(budget, item, depth + 1));
      }
      return {};
    }
    case ValueKind::Map: {
      const engine::PropMap& map = value.as_map();
      // An entry takes at least two charges, one for its name and one for its value, so this test
      // only catches the hopeless cases early; the charges in the loop enforce the exact limit.
      if (map.size() > budget_values_left(budget)) {
        return std::unexpected(std::string("output map exceeds remaining value budget"));
      }
      for (const engine::PropEntry& entry : map.entries()) {
        TARNEL_TRY_VOID(capture_charge_text(budget, entry.name.size()));
        TARNEL_TRY_VOID(capture_check_value(budget, entry.value, depth + 1));
      }
      return {};
    }
    // Nothing beyond the flat charge made above.
    case ValueKind::UniqueId:
    case ValueKind::Int64:
    case ValueKind::Boolean:
    case ValueKind::DateTime:
    case ValueKind::Null:
    case ValueKind::Duration:
    case ValueKind::Timestamp:
      return {};
  }
  return {};
}

std::expected<engine::Value, std::string> capture_copy_value(CaptureBudget& budget,
                                                             const engine::Value& value) {
  TARNEL_TRY_VOID(capture_check_value(budget, value, 0));
  return value;
}

std::expected<std::string, std::string> capture_copy_text(CaptureBudget& budget,
                                                          std::string_view text) {
  TARNEL_TRY_VOID(capture_charge_text(budget, text.size()));
  return std::string(text);
}

}  // namespace tarnel::visual
