#include "visual-cli/server/media_type.h"

#include "visual-cli/server/http_message.h"

namespace tarnel::server {

namespace {

// One media range without its parameters and the blanks around it.
std::string_view media_range_essence(std::string_view range) {
  if (auto semi = range.find(';'); semi != std::string_view::npos) range = range.substr(0, semi);
  while (!range.empty() && (range.front() == ' ' || range.front() == '\t')) range.remove_prefix(1);
  while (!range.empty() && (range.back() == ' ' || range.back() == '\t')) range.remove_suffix(1);
  return range;
}

}  // namespace

bool has_media_type(std::string_view header, std::string_view type) {
  std::size_t start = 0;
  // `start` may equal the size, for an empty header or after a trailing comma, and yields one
  // empty entry; after the last entry it is size + 1, which ends the loop.
  while (start <= header.size()) {
    std::size_t end = header.find(',', start);
    if (end == std::string_view::npos) end = header.size();
    if (ascii_iequals(media_range_essence(header.substr(start, end - start)), type)) return true;
    start = end + 1;
  }
  return false;
}

bool is_json_media_type(std::string_view content_type) {
  const std::string_view essence = media_range_essence(content_type);
  const std::size_t slash = essence.find('/');
  if (slash == std::string_view::npos) return false;
  if (!ascii_iequals(essence.substr(0, slash), "application")) return false;
  const std::string_view subtype = essence.substr(slash + 1);
  constexpr std::string_view kSuffix = "+json";
  // Something must precede the suffix: "vnd.api+json" (12 characters) passes, "+json" alone (5)
  // does not.
  return ascii_iequals(subtype, "json") ||
         (subtype.size() > kSuffix.size() &&
          ascii_iequals(subtype.substr(subtype.size() - kSuffix.size()), kSuffix));
}

}  // namespace tarnel::server
