/*
 * Decodes table statistics through two field tables and one hand-written decoder for the tagged
 * range. The header's Decode specialisation leads from a PropRange to decode_prop_range, which
 * checks the tag and then reads the payload with the NumericMinMax table.
 */
#include "engine/graph/records/table_property_meta.h"

#include <string>
#include <vector>

namespace tarnel::engine::records {

const json::Record<NumericMinMax>& json_record(json::Tag<NumericMinMax>) {
  // No order between the two is enforced: [9.5, 1.0] decodes to min 9.5 and max 1.0.
  static const auto record = json::Record<NumericMinMax>::variant("PropRange", "NumericMinMax")
                                 .required("min", &NumericMinMax::min)
                                 .required("max", &NumericMinMax::max);
  return record;
}

const json::Record<TablePropertyMeta>& json_record(json::Tag<TablePropertyMeta>) {
  using T = TablePropertyMeta;
  static const auto record = json::Record<T>("TablePropertyMeta")
                                 .required("row_count", &T::row_count)
                                 .defaulted("null_counts", &T::null_counts)
                                 .defaulted("ranges", &T::ranges);
  return record;
}

json::DecodeResult<PropRange> decode_prop_range(json::Source& in) {
  static const std::vector<std::string> names{"NumericMinMax"};
  auto head = in.enum_head();
  if (!head) return std::unexpected(std::move(head).error());
  // The name is tested before the payload, so an unknown bare name is reported as an unknown
  // variant rather than as a unit variant.
  if (head->name != names[0]) {
    return std::unexpected(in.fix(json::unknown_variant(head->name, names)));
  }
  // The bare string "NumericMinMax" ends here, as it carries no min and max.
  if (!head->has_value) {
    return std::unexpected(
        in.fix(json::invalid_type(json::Unexpected::unit_variant(), "struct variant")));
  }
  auto numeric = json::decode<NumericMinMax>(in);
  if (!numeric) return std::unexpected(std::move(numeric).error());
  // The payload lies inside the tag's object, so the value is returned only after end_enum has
  // succeeded in closing it.
  if (auto closed = in.end_enum(); !closed) return std::unexpected(std::move(closed).error());
  return PropRange{*numeric};
}

}  // namespace tarnel::engine::records
