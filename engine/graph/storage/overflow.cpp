/*
 * Decodes overflow rows either whole, into pairs, or for one key. Both walks read the entry count,
 * then step over a key and tag before each payload, and share one payload decoder that moves the
 * position forward. The position must land exactly on the next entry, since entries carry no other
 * marker.
 */
#include "engine/graph/storage/overflow.h"

#include <cstring>
#include <limits>
#include <string>

#include "engine/base/codec/compact_reader.h"
#include "engine/datatypes/value_compact.h"
#include "engine/graph/storage/utf8_text.h"

namespace tarnel::engine {
namespace {

// Copies the bytes because a field may start at any offset, where a direct typed read could be
// misaligned. It takes the host's byte order and does no bounds check, so callers test the range
// first.
template <class T>
T read_le(std::span<const std::uint8_t> bytes, std::size_t at) {
  T v;
  std::memcpy(&v, bytes.data() + at, sizeof(T));
  return v;
}

// Compares with the space left instead of adding, so a huge length cannot wrap around. With 10
// bytes and position 8, a length of 4 fails because only 2 remain.
bool fits(std::span<const std::uint8_t> row, std::size_t pos, std::uint64_t n) {
  return pos <= row.size() && n <= row.size() - pos;
}

}  // namespace

std::optional<Value> overflow_decode_value(std::span<const std::uint8_t> row, std::size_t& pos,
                                           std::uint8_t tag) {
  const auto fixed = [&](std::size_t n) { return fits(row, pos, n); };
  switch (tag) {
    case 0:
      return Value::null();
    case 1:
      if (!fixed(8)) return std::nullopt;
      pos += 8;
      return Value::int64(read_le<std::int64_t>(row, pos - 8));
    case 2:
      if (!fixed(8)) return std::nullopt;
      pos += 8;
      return Value::float64(read_le<double>(row, pos - 8));
    case 3:
      if (!fixed(4)) return std::nullopt;
      pos += 4;
      return Value::unique_id(read_le<std::uint32_t>(row, pos - 4));
    case 4:
      if (!fixed(1)) return std::nullopt;
      pos += 1;
      return Value::boolean(row[pos - 1] != 0);
    case 5:
      if (!fixed(4)) return std::nullopt;
      pos += 4;
      return Value::date_time(Date{read_le<std::int32_t>(row, pos - 4)});
    case 7: {
      if (!fixed(8)) return std::nullopt;
      const auto secs = read_le<std::int64_t>(row, pos);
      std::int64_t days = secs / 86'400;
      std::int64_t rem = secs % 86'400;
      // Division truncates toward zero, so times before the epoch are shifted to keep the second
      // of day in range: -1 gives day 0, remainder -1, then day -1, second 86399.
      if (rem < 0) {
        rem += 86'400;
        days -= 1;
      }
      // The day must fit 32 bits before the cast below, which would otherwise change its value.
      if (days < std::numeric_limits<std::int32_t>::min() ||
          days > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
      }
      pos += 8;
      return Value::timestamp(
          Timestamp{Date{static_cast<std::int32_t>(days)}, static_cast<std::uint32_t>(rem), 0});
    }
    case 6:
    case 9:
    case 10: {
      if (!fixed(4)) return std::nullopt;
      const auto len = read_le<std::uint32_t>(row, pos);
      if (!fits(row, pos + 4, len)) return std::nullopt;
      const auto payload = row.subspan(pos + 4, len);
      std::optional<Value> out;
      if (tag == 6) {
        out = Value::string(
            utf8_lossy({reinterpret_cast<const char*>(payload.data()), payload.size()}));
      } else {
        codec::CompactReader reader(payload);
        if (tag == 9) {
          auto list = decode_value_list_compact(reader);
          // The payload must be used up to its last byte; leftovers make the whole value
          // undecodable.
          if (!list || !reader.at_end()) return std::nullopt;
          out = Value::list(std::move(*list));
        } else {
          auto count = reader.read_count();
          if (!count) return std::nullopt;
          auto map = decode_prop_map_compact(reader, *count);
          if (!map || !reader.at_end()) return std::nullopt;
          out = Value::map(std::move(*map));
        }
      }
      pos += 4 + std::size_t{len};
      return out;
    }
    default:
      return std::nullopt;
  }
}

std::vector<OverflowPair> overflow_row_pairs(std::span<const std::uint8_t> row) {
  std::vector<OverflowPair> out;
  // The smallest row with an entry is 11 bytes: 2 for the count, 8 for the key, 1 for the tag.
  if (row.size() < 11) return out;
  const auto entries = read_le<std::uint16_t>(row, 0);
  std::size_t pos = 2;
  for (std::uint32_t i = 0; i < entries && fits(row, pos, 9); ++i) {
    const InternedKey key(read_le<std::uint64_t>(row, pos));
    const std::uint8_t tag = row[pos + 8];
    pos += 9;
    if (tag <= 10 && tag != 8) {
      auto v = overflow_decode_value(row, pos, tag);
      // The next entry's start is unknown after a failed decode, so the walk ends and keeps the
      // pairs found so far.
      if (!v) break;
      out.emplace_back(key, std::move(*v));
    } else {
      if (!fits(row, pos, 4)) break;
      const auto len = read_le<std::uint32_t>(row, pos);
      if (!fits(row, pos + 4, len)) break;
      pos += 4 + std::size_t{len};
    }
  }
  return out;
}

std::optional<Value> overflow_row_get(std::span<const std::uint8_t> row, InternedKey key) {
  if (row.size() < 2) return std::nullopt;
  const auto entries = read_le<std::uint16_t>(row, 0);
  std::size_t pos = 2;
  for (std::uint32_t i = 0; i < entries && fits(row, pos, 9); ++i) {
    const InternedKey k(read_le<std::uint64_t>(row, pos));
    const std::uint8_t tag = row[pos + 8];
    pos += 9;
    // The first decodable tag under the key settles the answer, even if its payload is damaged. An
    // entry with a skipped tag does not count as a match, and the search goes on.
    if (k == key && tag < 11 && tag != 8) return overflow_decode_value(row, pos, tag);
    // Other entries are stepped over by size without decoding. Fixed sizes need no check here: a
    // position past the end fails the loop's range test.
    switch (tag) {
      case 0:
        break;
      case 1:
      case 2:
      case 7:
        pos += 8;
        break;
      case 3:
      case 5:
        pos += 4;
        break;
      case 4:
        pos += 1;
        break;
      default: {
        if (!fits(row, pos, 4)) return std::nullopt;
        const auto len = read_le<std::uint32_t>(row, pos);
        if (!fits(row, pos + 4, len)) return std::nullopt;
        pos += 4 + std::size_t{len};
      }
    }
  }
  return std::nullopt;
}

}  // namespace tarnel::engine
