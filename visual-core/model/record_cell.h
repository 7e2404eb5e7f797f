#pragma once
// `RecordCell`: one shown field of a records page, a query table or a field detail. A cell either
// carries the whole value as a `TypedValue` or says plainly why it does not: the field holds null,
// the node has no such field, the value cannot be shown at all, or only a preview fits the cell
// budget. Which state a cell gets is decided where cells are built; the wire form is
// protocol/wire_values.h.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "visual-core/model/typed_value.h"

namespace tarnel::visual {

// Declaration order is the variant order of `RecordCell::payload`.
enum class RecordCellState : std::uint8_t { Value, Null, Missing, Unavailable, Truncated };

struct RecordCell {
  struct Value {
    TypedValue value;
    friend bool operator==(const Value&, const Value&) = default;
  };
  struct Null {
    friend bool operator==(const Null&, const Null&) = default;
  };
  struct Missing {
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  struct Unavailable {
    std::string reason;
    friend bool operator==(const Unavailable&, const Unavailable&) = default;
  };
  struct Truncated {
    std::string preview;
    std::string reason;
    friend bool operator==(const Truncated&, const Truncated&) = default;
  };

  using Payload = std::variant<Value, Null, Missing, Unavailable, Truncated>;

  Payload payload = Null{};

  [[nodiscard]] RecordCellState state() const {
    return static_cast<RecordCellState>(payload.index());
  }

  [[nodiscard]] static RecordCell value(TypedValue v) { return {Value{std::move(v)}}; }
  [[nodiscard]] static RecordCell null() { return {Null{}}; }
  [[nodiscard]] static RecordCell missing() { return {Missing{}}; }
  [[nodiscard]] static RecordCell unavailable(std::string reason) {
    return {Unavailable{std::move(reason)}};
  }
  [[nodiscard]] static RecordCell truncated(std::string preview, std::string reason) {
    return {Truncated{std::move(preview), std::move(reason)}};
  }

  template <class V>
  [[nodiscard]] const V* as() const {
    return std::get_if<V>(&payload);
  }

  friend bool operator==(const RecordCell&, const RecordCell&) = default;
};

// "value", "null", "missing", "unavailable", "truncated".
[[nodiscard]] std::string_view record_cell_state_name(RecordCellState state);

// The state of the value an appearance channel read for one node.
enum class ChannelValueState : std::uint8_t {
  Value,
  Null,
  Missing,
  Unavailable,
  Truncated,
  NonNumeric,
};

// "value", "null", "missing", "unavailable", "truncated", "non-numeric".
[[nodiscard]] std::string_view channel_value_state_name(ChannelValueState state);

}  // namespace tarnel::visual
