/*
 * Reads a date or datetime text by trying fixed patterns in turn until one matches and names a
 * valid date.
 */
#include "engine/datatypes/date_parse.h"

#include "engine/datatypes/calendar.h"

namespace tarnel::engine {

std::optional<Date> parse_date_any_format(std::string_view text) {
  // A year may have few digits, so "01-02-03" matches the first pattern as 3 February of year 1.
  for (std::string_view pattern : {"%Y-%m-%d", "%Y/%m/%d", "%d-%m-%Y", "%m/%d/%Y"}) {
    if (auto date = parse_date(text, pattern)) return date;
  }
  return std::nullopt;
}

std::optional<Timestamp> parse_datetime_any_format(std::string_view text) {
  if (auto ts = parse_timestamp(text, "%Y-%m-%dT%H:%M:%S")) return ts;
  if (auto date = parse_date_any_format(text)) return Timestamp{*date, 0, 0};
  return std::nullopt;
}

}  // namespace tarnel::engine
