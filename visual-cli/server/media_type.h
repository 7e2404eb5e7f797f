#pragma once
// Media types as requests name them: a Content-Type names one, an Accept header a list of media
// ranges; either may carry parameters ("application/json; charset=utf-8"), which are ignored.
// Types compare ASCII case-insensitively.
//
//   has_media_type("text/event-stream, application/json;q=0.9", "application/json")  // true
//   is_json_media_type("application/vnd.api+json")                                     // true

#include <string_view>

namespace tarnel::server {

// Whether the list of media ranges `header` (each possibly with parameters) names `type`, ASCII
// case ignored.
[[nodiscard]] bool has_media_type(std::string_view header, std::string_view type);

// Whether the Content-Type value `content_type` is JSON: "application/json" or an "application/"
// subtype with the "+json" suffix, parameters allowed.
[[nodiscard]] bool is_json_media_type(std::string_view content_type);

}  // namespace tarnel::server
