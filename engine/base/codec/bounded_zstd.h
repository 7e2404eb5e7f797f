#pragma once
// zstd decompression with a hard bound on what it keeps in memory.
//
// Output goes into a buffer that doubles as it fills (from 32 bytes) but never reserves more than
// the caller's cap, so a small hostile stream cannot make a load allocate without bound. Past the
// cap the decompressor either stops and refuses (`decode_zstd_section`, for column sections and
// sidecars that valid large graphs need up to 16 GiB for), or keeps decoding into a scratch chunk
// and only counts (`decode_zstd_payload`, for compact payloads, which are refused above 2^31
// bytes anyway): the consumer's envelope check then reports the exact length it was given.
//
// Concatenated frames decode one after the other; skippable frames are skipped. Every failure is
// an `IoError` of kind invalid data with the text "invalid zstd section: {}" or the limit text.

#include <cstdint>
#include <expected>
#include <span>

#include "engine/base/codec/byte_buffer.h"
#include "engine/base/codec/codec_error.h"
#include "engine/base/io_error.h"

namespace tarnel::engine::codec {

// The most output one section may decompress to (16 GiB).
inline constexpr std::uint64_t kSectionOutputLimit = std::uint64_t{1} << 34;

struct DecompressedBytes {
  // The kept output; its capacity is the allocation the envelope checks see.
  ByteBuffer buffer;
  // Bytes the stream produced; above `buffer.size()` only when output past the cap was counted.
  std::uint64_t length = 0;

  [[nodiscard]] std::uint64_t allocation() const { return buffer.capacity(); }
  [[nodiscard]] PayloadBytes payload() const { return {buffer.bytes(), length, allocation()}; }
};

// Decompresses a whole section, refusing more than `limit` bytes of output with
// "decompressed section exceeds the {} byte load limit". The output is held whole.
[[nodiscard]] std::expected<DecompressedBytes, IoError> decode_zstd_section(
    std::span<const std::uint8_t> compressed, std::uint64_t limit = kSectionOutputLimit);

// Decompresses a compact payload, keeping at most `cap` bytes and counting the rest exactly, so
// the consumer refuses an oversize payload with its own envelope text. Pass `kDiskSidecarCap`
// for framed sidecars.
[[nodiscard]] std::expected<DecompressedBytes, IoError> decode_zstd_payload(
    std::span<const std::uint8_t> compressed, std::uint64_t cap = kPayloadLimit);

}  // namespace tarnel::engine::codec
