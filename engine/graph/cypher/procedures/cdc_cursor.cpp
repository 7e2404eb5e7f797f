/*
 * Turns a position in the change log into the text a consumer holds, and turns that text back into
 * a sequence number after checking it against the log being served. The checks go from shape to
 * epoch to range, because a sequence number has meaning only within its own epoch. Refusals come
 * back as finished messages for the user, and an epoch mismatch is worded by a separate function
 * that consults the hand-off record. Nothing here reads or locks the log; the caller passes in its
 * bounds.
 */
#include "engine/graph/cypher/procedures/cdc_cursor.h"

#include <fmt/format.h>

#include <limits>

#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::string_view kPrefix = "cdc:";
constexpr std::size_t kPartDigits = 16;
// Prefix, two digit parts and the colon between them: 4 + 16 + 1 + 16. This has to change together
// with the format string in format_cdc_cursor, or cursors already handed out would be refused on
// return.
constexpr std::size_t kCursorLength = 37;

// Hexadecimal digits of either case after an optional "+", within 64 bits.
std::optional<std::uint64_t> parse_hex_part(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Tested before the shift, which would otherwise drop the top four bits unnoticed. Sixteen
    // digits fill 64 bits exactly, so the parts cut out by parse_cdc_cursor never reach this
    // limit.
    if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) return std::nullopt;
    value = (value << 4) | digit;
  }
  return value;
}

}  // namespace

std::string format_cdc_cursor(std::uint64_t epoch, std::uint64_t seq) {
  return fmt::format("cdc:{:016x}:{:016x}", epoch, seq);
}

Result<std::uint64_t, std::string> parse_cdc_cursor(std::string_view text,
                                                    std::uint64_t serving_epoch,
                                                    std::uint64_t earliest, std::uint64_t current,
                                                    const std::optional<CdcHandoff>& handoff) {
  std::optional<std::uint64_t> epoch;
  std::optional<std::uint64_t> seq;
  if (text.size() == kCursorLength && text.starts_with(kPrefix)) {
    const std::string_view rest = text.substr(kPrefix.size());
    // The length test leaves 33 characters after the prefix, so index 16 exists and exactly 16
    // characters follow it.
    if (rest[kPartDigits] == ':') {
      epoch = parse_hex_part(rest.substr(0, kPartDigits));
      seq = parse_hex_part(rest.substr(kPartDigits + 1));
    }
  }
  if (!epoch || !seq) {
    return std::unexpected(fmt::format(
        "db.cdc.query: '{}' is not a change-stream cursor. A cursor is the opaque string "
        "db.cdc.current() or db.cdc.earliest() returns \u2014 pass one of those back unmodified "
        "rather than building one.",
        text));
  }
  if (*epoch != serving_epoch) {
    return std::unexpected(cdc_epoch_mismatch_message(*epoch, serving_epoch, *seq, handoff));
  }
  // A cursor equal to `current` passes: its consumer is caught up and the read simply finds
  // nothing newer.
  if (*seq > current) {
    return std::unexpected(fmt::format(
        "db.cdc.query: this cursor addresses change {}, and this log has published only up to "
        "change {}. A cursor is the opaque string db.cdc.current() or db.cdc.earliest() returns, "
        "and neither can name a change that does not exist \u2014 so this one was built, edited, "
        "or carried over from somewhere else. Pass back a cursor this log gave you.",
        *seq, current));
  }
  // The first change the consumer still needs. With `earliest` 5, a cursor at 4 needs 5 and is
  // served, while one at 3 needs 4 and is refused. The largest value stays as it is, since adding
  // one would wrap to 0 and look too old.
  const std::uint64_t next = *seq == std::numeric_limits<std::uint64_t>::max() ? *seq : *seq + 1;
  if (next < earliest) {
    return std::unexpected(fmt::format(
        "db.cdc.query: this cursor is too old \u2014 it asks for change {} but the oldest change "
        "still retained is {}. The log is a bounded ring, so a consumer that falls further behind "
        "than its capacity loses the gap for good. Resync with db.cdc.earliest() and accept the "
        "gap, or raise the retention with CALL db.cdc.enable({{capacity: <larger>}}).",
        next, earliest));
  }
  return *seq;
}

std::string cdc_epoch_mismatch_message(std::uint64_t cursor_epoch, std::uint64_t serving_epoch,
                                       std::uint64_t cursor_seq,
                                       const std::optional<CdcHandoff>& handoff) {
  const std::string base = fmt::format(
      "db.cdc.query: this cursor belongs to change-stream epoch {}, and this graph is serving "
      "epoch {}. The log is in-process runtime state, so a new epoch means a different log: "
      "capture was restarted, the graph was loaded from a file, or this is an independent copy.",
      cursor_epoch, serving_epoch);
  // A record of some other epoch says nothing about this cursor, so only the general advice is
  // given.
  if (!handoff || handoff->epoch != cursor_epoch) {
    return fmt::format(
        "{} Resync with db.cdc.earliest() \u2014 the changes the old cursor addressed are not in "
        "this log.",
        base);
  }
  const std::uint64_t last = handoff->last_seq;
  std::string note;
  // The comparison keeps the subtraction from wrapping: a cursor at 7 in an epoch that ended at 10
  // missed 3 changes. A cursor beyond the recorded end gets no note at all.
  if (cursor_seq < last) {
    const std::uint64_t missed = last - cursor_seq;
    note = fmt::format(
        " You had consumed up to change {}, so {} {} published before the save were never "
        "delivered \u2014 and are not recoverable, because the log is not persisted.",
        cursor_seq, missed, missed == 1 ? "change" : "changes");
  } else if (cursor_seq == last) {
    note = " You were caught up at that point, so nothing published before the save was missed.";
  }
  return fmt::format(
      "{} That epoch ended at change {}, recorded when this graph was last saved.{} Resync with "
      "db.cdc.earliest() to read what this log holds, or db.cdc.current() to take only what "
      "happens next.",
      base, last, note);
}

}  // namespace tarnel::engine::cypher
