#pragma once
// The frame both stored index sections (vector and text) share: an 8-byte magic, a little-endian
// u32 format version, then one compact value of at most the payload envelope: a count and that
// many entries. A section of another magic or version, or one that does not decode exactly, gives
// none: its indexes are left out and the graph rebuilds them when asked.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/codec/codec_error.h"
#include "engine/base/codec/compact_head.h"
#include "engine/base/codec/compact_reader.h"
#include "engine/base/codec/payload_frame.h"
#include "engine/base/result.h"

namespace tarnel::engine {

inline constexpr std::size_t kIndexSectionHeaderSize = 12;

// The count and the entries after the header, each read by `decode_entry`.
template <class DecodeEntry>
[[nodiscard]] auto decode_index_entries(codec::CompactReader& reader, DecodeEntry& decode_entry)
    -> codec::CompactResult<std::vector<
        typename std::invoke_result_t<DecodeEntry&, codec::CompactReader&>::value_type>> {
  using Entry = typename std::invoke_result_t<DecodeEntry&, codec::CompactReader&>::value_type;
  TARNEL_TRY(const std::uint64_t count, reader.read_count());
  std::vector<Entry> out;
  for (std::uint64_t i = 0; i < count; ++i) {
    TARNEL_TRY(Entry entry, decode_entry(reader));
    out.push_back(std::move(entry));
  }
  return out;
}

// What the first bytes of an index section say: of another magic or version only the first chunk
// is kept (the section is left out either way), a count of zero declares the whole section
// (header and the one count byte), and entries that end or fail within the head settle the
// section: a stream of zeros behind a good header costs its first chunk of memory, and one behind
// a complete list of entries is only counted.
template <class DecodeEntry>
[[nodiscard]] codec::HeadVerdict index_section_head(std::span<const std::uint8_t> head,
                                                    std::string_view magic, std::uint32_t version,
                                                    DecodeEntry decode_entry) {
  if (head.size() < codec::kHeadCheckBytes) return codec::HeadVerdict::need_more();
  std::uint32_t stored_version = 0;
  for (int i = 0; i < 4; ++i) stored_version |= std::uint32_t{head[8 + i]} << (8 * i);
  if (std::memcmp(head.data(), magic.data(), 8) != 0 || stored_version != version) {
    return codec::HeadVerdict::stop();
  }
  if (head[kIndexSectionHeaderSize] == 0) {
    return codec::HeadVerdict::declared(kIndexSectionHeaderSize + 1);
  }
  return codec::judge_compact_head(
      head.subspan(kIndexSectionHeaderSize),
      [&](codec::CompactReader& reader) { return decode_index_entries(reader, decode_entry); },
      head.size());
}

template <class Entry, class DecodeEntry>
[[nodiscard]] std::optional<std::vector<Entry>> decode_index_section_entries(
    std::span<const std::uint8_t> payload, std::string_view magic, std::uint32_t version,
    DecodeEntry decode_entry) {
  if (payload.size() < kIndexSectionHeaderSize ||
      std::memcmp(payload.data(), magic.data(), 8) != 0) {
    return std::nullopt;
  }
  std::uint32_t stored_version = 0;
  for (int i = 0; i < 4; ++i) stored_version |= std::uint32_t{payload[8 + i]} << (8 * i);
  if (stored_version != version) return std::nullopt;
  const auto body = payload.subspan(kIndexSectionHeaderSize);
  if (body.size() > codec::kPayloadLimit) return std::nullopt;
  auto entries = codec::decode_exact(body, [&](codec::CompactReader& reader) {
    return decode_index_entries(reader, decode_entry);
  });
  if (!entries) return std::nullopt;
  return std::move(*entries);
}

}  // namespace tarnel::engine
