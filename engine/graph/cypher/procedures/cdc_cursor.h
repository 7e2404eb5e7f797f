#pragma once
// The change-stream cursor: "cdc:", the log's epoch as 16 lower-case hexadecimal digits, ":" and a
// sequence number as 16 lower-case hexadecimal digits (37 characters). A cursor at s means every
// change up to and including s was consumed; reading from it returns the changes after s.
//
// Pure functions; any thread may call them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/result.h"

namespace tarnel::engine {
struct CdcHandoff;
}

namespace tarnel::engine::cypher {

[[nodiscard]] std::string format_cdc_cursor(std::uint64_t epoch, std::uint64_t seq);

// The sequence number to read after, or the message that refuses the cursor: not a cursor, of
// another epoch, beyond the newest change, or older than the oldest change retained.
[[nodiscard]] Result<std::uint64_t, std::string> parse_cdc_cursor(
    std::string_view text, std::uint64_t serving_epoch, std::uint64_t earliest,
    std::uint64_t current, const std::optional<CdcHandoff>& handoff);

// Why a cursor of another epoch cannot be served, with what the saved hand-off record tells about
// the changes it missed.
[[nodiscard]] std::string cdc_epoch_mismatch_message(std::uint64_t cursor_epoch,
                                                     std::uint64_t serving_epoch,
                                                     std::uint64_t cursor_seq,
                                                     const std::optional<CdcHandoff>& handoff);

}  // namespace tarnel::engine::cypher
