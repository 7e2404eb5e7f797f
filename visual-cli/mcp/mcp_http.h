#pragma once
// The HTTP side of the agent endpoint's checks: the media types a request names, and the body of
// a refusal (a JSON-RPC error with a null id).

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel::server {

// Whether the list of media ranges `header` (each possibly with parameters) names `type`, ASCII
// case ignored.
[[nodiscard]] bool has_media_type(std::string_view header, std::string_view type);

// {"jsonrpc":"2.0","id":null,"error":{"code":code,"message":message}}
[[nodiscard]] std::string refusal_body(std::int32_t code, std::string_view message);

}  // namespace tarnel::server
