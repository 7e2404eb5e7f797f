#pragma once
// The header of a single-file graph container (.trn) and the check every opener runs first.
//
// A container begins with the magic "RGF", a container version byte, a codec tag byte, the core
// data version (u32) and the metadata length M (u32), little-endian: 13 bytes, then M bytes of
// metadata JSON, then the sections. Versions 5 and 6 are read identically; 3 and 4 are refused
// with texts of their own, every other version with the text for versions too old or too new.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

inline constexpr std::size_t kContainerHeaderSize = 13;
inline constexpr std::uint32_t kMaxContainerMetadataBytes = 67'108'864;
inline constexpr std::uint32_t kMaxCoreDataVersion = 3;
inline constexpr std::uint8_t kNewestContainerVersion = 6;

// The version label of a readable container: "v5" or "v6". `label` names the source in messages
// (the path in single quotes, or "the byte buffer"). Every refusal is of kind InvalidData.
// Requires: bytes.size() >= 4.
[[nodiscard]] Result<std::string, IoError> check_container_header(
    std::span<const std::uint8_t> bytes, std::string_view label);

// The first four bytes as lower-case hex pairs joined by spaces, followed by ` = "abcd"` when all
// four are printable ASCII.
[[nodiscard]] std::string describe_first_bytes(std::span<const std::uint8_t> bytes);

}  // namespace tarnel::engine
