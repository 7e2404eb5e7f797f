#pragma once
// Per-type timeseries and validity-interval configuration records. Stored exactly as read; no
// text is interpreted.
//
// `TimeseriesConfig`: "resolution" (string), "channels" (array of strings, JSON order),
// "units" (string map), "bin_type" (string or null); every field may be left out of the object
// and off the end of the array. `TemporalConfig`: "valid_from", "valid_to", both required strings.

#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/record_decoder.h"
#include "engine/graph/records/keyed_maps.h"

namespace tarnel::engine::records {

struct TimeseriesConfig {
  std::string resolution;
  std::vector<std::string> channels;
  StringMap units;
  std::optional<std::string> bin_type;

  friend bool operator==(const TimeseriesConfig&, const TimeseriesConfig&) = default;
};

struct TemporalConfig {
  std::string valid_from;
  std::string valid_to;

  friend bool operator==(const TemporalConfig&, const TemporalConfig&) = default;
};

const json::Record<TimeseriesConfig>& json_record(json::Tag<TimeseriesConfig>);
const json::Record<TemporalConfig>& json_record(json::Tag<TemporalConfig>);

// Node type name to its timeseries configuration.
using TimeseriesConfigs = TextMap<TimeseriesConfig>;

[[nodiscard]] json::DecodeResult<TimeseriesConfig> decode_timeseries_config(json::Source& in);
[[nodiscard]] json::DecodeResult<TimeseriesConfigs> decode_timeseries_configs(json::Source& in);
[[nodiscard]] json::DecodeResult<TemporalConfig> decode_temporal_config(json::Source& in);

}  // namespace tarnel::engine::records
