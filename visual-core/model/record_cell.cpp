/*
 * Spells cell states and channel value states through two separate tables indexed by enum value.
 */
#include "visual-core/model/record_cell.h"

#include <array>

namespace tarnel::visual {

std::string_view record_cell_state_name(RecordCellState state) {
  // RecordCell::state() casts the variant index, so payload, enum and this table share one order:
  // Missing is 2 in each.
  static constexpr std::array<std::string_view, 5> kRecordCellStateNames = {
      "value", "null", "missing", "unavailable", "truncated"};
  return kRecordCellStateNames[static_cast<std::size_t>(state)];
}

std::string_view channel_value_state_name(ChannelValueState state) {
  // The first five match the cell states; "non-numeric" follows at 5.
  static constexpr std::array<std::string_view, 6> kChannelValueStateNames = {
      "value", "null", "missing", "unavailable", "truncated", "non-numeric"};
  return kChannelValueStateNames[static_cast<std::size_t>(state)];
}

}  // namespace tarnel::visual
