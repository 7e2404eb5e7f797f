#pragma once
// Matching a tag or key name against a union's or record's name table, for the name readers that
// other readers (and the agent tools' argument readers) call on a name they already hold.

#include <span>
#include <string>
#include <string_view>

#include "engine/base/json/messages.h"
#include "engine/base/json/source.h"

namespace tarnel::server {

// The index of the name equal to `bytes`, byte for byte; any other name is refused with "unknown
// variant `{name}`, expected {names}", invalid UTF-8 in the name shown as U+FFFD.
[[nodiscard]] engine::json::DecodeResult<std::size_t> variant_index_from_bytes(
    std::span<const std::string> names, std::string_view bytes);

// The tag first in a tagged array form: a name (matched as above), or in buffered content the
// variant's index ("invalid value: integer `6`, expected variant index 0 <= i < 6"; a number that
// is no unsigned integer "invalid type: {found}, expected variant identifier"); any other value,
// and a number read from a value tree, is "invalid type: {found}, expected variant identifier".
[[nodiscard]] engine::json::DecodeResult<std::size_t> read_variant_identifier(
    engine::json::Source& source, std::span<const std::string> names);

}  // namespace tarnel::server
