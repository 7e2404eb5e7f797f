#pragma once
// Per-table (node type) property statistics kept in the graph metadata: the row count, per
// property the number of null cells, and per property the range of its values.
//
// `TablePropertyMeta` fields in order: row_count (required), null_counts, ranges (both may be left
// out). A `PropRange` is a tagged value whose one variant, `NumericMinMax`, has the named fields
// min and max (both required): {"NumericMinMax": {"min": 1.0, "max": 9.5}} or
// {"NumericMinMax": [1.0, 9.5]}.

#include <cstdint>
#include <map>
#include <string>

#include "engine/base/json/record_decoder.h"

namespace tarnel::engine::records {

struct NumericMinMax {
  double min = 0.0;
  double max = 0.0;

  friend bool operator==(const NumericMinMax&, const NumericMinMax&) = default;
};

struct PropRange {
  NumericMinMax numeric;  // the only variant

  friend bool operator==(const PropRange&, const PropRange&) = default;
};

struct TablePropertyMeta {
  std::uint64_t row_count = 0;
  std::map<std::string, std::uint64_t> null_counts;
  std::map<std::string, PropRange> ranges;

  friend bool operator==(const TablePropertyMeta&, const TablePropertyMeta&) = default;
};

const json::Record<NumericMinMax>& json_record(json::Tag<NumericMinMax>);
const json::Record<TablePropertyMeta>& json_record(json::Tag<TablePropertyMeta>);

[[nodiscard]] json::DecodeResult<PropRange> decode_prop_range(json::Source& in);

}  // namespace tarnel::engine::records

namespace tarnel::engine::json {
template <>
struct Decode<records::PropRange> {
  static DecodeResult<records::PropRange> decode(Source& s) {
    return records::decode_prop_range(s);
  }
};
}  // namespace tarnel::engine::json
