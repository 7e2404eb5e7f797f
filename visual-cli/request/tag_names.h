#pragma once
// Matching a tag or key name against a union's or record's name table, for the name readers that
// other readers (and the agent tools' argument readers) call on a name they already hold.

#include <span>
#include <string>
#include <string_view>

#include "engine/base/json/messages.h"

namespace tarnel::server {

// The index of the name equal to `bytes`, byte for byte; any other name is refused with "unknown
// variant `{name}`, expected {names}", invalid UTF-8 in the name shown as U+FFFD.
[[nodiscard]] engine::json::DecodeResult<std::size_t> variant_index_from_bytes(
    std::span<const std::string> names, std::string_view bytes);

}  // namespace tarnel::server
