/*
 * Supplies the field tables for the timeseries and validity-interval records, plus decode entry
 * points that forward to the generic json::decode. The tables alone decide which fields may be
 * missing, so a change there alters each entry point that reads the record.
 */
#include "engine/graph/records/timeseries_config.h"

namespace tarnel::engine::records {

const json::Record<TimeseriesConfig>& json_record(json::Tag<TimeseriesConfig>) {
  // The order here is the array order: ["day", ["a"]] sets resolution and channels and leaves
  // units empty and bin_type unset.
  static const auto record = json::Record<TimeseriesConfig>("TimeseriesConfig")
                                 .defaulted("resolution", &TimeseriesConfig::resolution)
                                 .defaulted("channels", &TimeseriesConfig::channels)
                                 .defaulted("units", &TimeseriesConfig::units)
                                 .defaulted("bin_type", &TimeseriesConfig::bin_type);
  return record;
}

const json::Record<TemporalConfig>& json_record(json::Tag<TemporalConfig>) {
  // Both ends must be given, and nothing compares them, so a valid_to earlier than valid_from is
  // stored as read.
  static const auto record = json::Record<TemporalConfig>("TemporalConfig")
                                 .required("valid_from", &TemporalConfig::valid_from)
                                 .required("valid_to", &TemporalConfig::valid_to);
  return record;
}

json::DecodeResult<TimeseriesConfig> decode_timeseries_config(json::Source& in) {
  return json::decode<TimeseriesConfig>(in);
}

json::DecodeResult<TimeseriesConfigs> decode_timeseries_configs(json::Source& in) {
  return json::decode<TimeseriesConfigs>(in);
}

json::DecodeResult<TemporalConfig> decode_temporal_config(json::Source& in) {
  return json::decode<TemporalConfig>(in);
}

}  // namespace tarnel::engine::records
