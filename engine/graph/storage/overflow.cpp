#include "engine/graph/storage/overflow.h"

#include <cstring>
#include <limits>
#include <string>

#include "engine/base/codec/compact_reader.h"
#include "engine/base/utf8.h"
#include "engine/datatypes/value_compact.h"

namespace tarnel::engine {
namespace {

template <class T>
T read_le(std::span<const std::uint8_t> bytes, std::size_t at) {
  T v;
  std::memcpy(&v, bytes.data() + at, sizeof(T));
  return v;
}

bool fits(std::span<const std::uint8_t> row, std::size_t pos, std::uint64_t n) {
  return pos <= row.size() && n <= row.size() - pos;
}

// Bytes of a well-formed UTF-8 prefix at `p` that an invalid sequence consumed: the lead byte and
// the continuation bytes that could still have belonged to it.
std::size_t invalid_sequence_length(std::string_view s, std::size_t p) {
  const auto b0 = static_cast<unsigned char>(s[p]);
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t len = 1;
  for (std::size_t i = 0; i < need && p + len < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[p + len]);
    if (b < (i == 0 ? lo : 0x80) || b > (i == 0 ? hi : 0xBF)) break;
    ++len;
  }
  return len;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t valid = utf8_valid_up_to(bytes);
    out.append(bytes.substr(0, valid));
    if (valid == bytes.size()) break;
    out.append("\xEF\xBF\xBD");
    bytes.remove_prefix(valid + invalid_sequence_length(bytes, valid));
  }
  return out;
}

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
      if (rem < 0) {
        rem += 86'400;
        days -= 1;
      }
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
  if (row.size() < 11) return out;
  const auto entries = read_le<std::uint16_t>(row, 0);
  std::size_t pos = 2;
  for (std::uint32_t i = 0; i < entries && fits(row, pos, 9); ++i) {
    const InternedKey key(read_le<std::uint64_t>(row, pos));
    const std::uint8_t tag = row[pos + 8];
    pos += 9;
    if (tag <= 10 && tag != 8) {
      auto v = overflow_decode_value(row, pos, tag);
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
    if (k == key && tag < 11 && tag != 8) return overflow_decode_value(row, pos, tag);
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
