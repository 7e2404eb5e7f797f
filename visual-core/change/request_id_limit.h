#pragma once
// The limit on a request id: an id of the client's choosing comes back with the answer to its
// request, and holds at most 128 bytes. The session checks it once, where a request enters it
// (a shared submission, a private read, a whole replacement of the view), before anything runs; a
// door that answers a refusal itself echoes only an id that fits.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "visual-core/model/core_error.h"

namespace tarnel::visual {

inline constexpr std::size_t kRequestIdMaxBytes = 128;
inline constexpr std::string_view kRequestIdTooLong = "request_id exceeds 128 bytes";

// Ok for none and for an id of at most 128 bytes; else the request error "request_id exceeds 128
// bytes".
[[nodiscard]] std::expected<void, CoreError> request_id_check(
    const std::optional<std::string>& request_id);

// The id an answer to the request may carry: the id when it fits, else none.
[[nodiscard]] std::optional<std::string> request_id_echo(
    const std::optional<std::string>& request_id);

}  // namespace tarnel::visual
