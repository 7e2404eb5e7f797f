#include "visual-cli/request/export_query_reader.h"

#include <boost/url/encoding_opts.hpp>
#include <boost/url/params_view.hpp>
#include <boost/url/parse_query.hpp>
#include <string>
#include <utility>

#include "engine/base/json/content.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::Record<ExportQuery>& export_query_record() {
  static const auto record = json::Record<ExportQuery>("ExportQuery")
                                 .required("format", &ExportQuery::format)
                                 .defaulted("source", &ExportQuery::source);
  return record;
}

json::DecodeResult<ExportQuery> deserialize_export_query(std::string_view query) {
  // The URL parser dereferences the view's pointer even when it is empty: a default view (a
  // request without "?") reads as the empty query.
  if (query.data() == nullptr) query = std::string_view("", 0);
  auto parsed = boost::urls::parse_query(query);
  if (!parsed) {
    return std::unexpected(json::DecodeError{"invalid query string: " + parsed.error().message()});
  }
  boost::urls::encoding_opts form;
  form.space_as_plus = true;
  json::Content::Entries pairs;
  // Well-formed, as checked above, so the view cannot throw.
  for (const boost::urls::param pair : boost::urls::params_view(query, form)) {
    pairs.emplace_back(pair.key, json::Content(pair.value));
  }
  return read_content(json::Content(std::move(pairs)),
                      [](json::Source& s) { return export_query_record().decode(s); });
}

}  // namespace tarnel::server
