#pragma once
// zstd decompression with a hard bound on what it keeps in memory.
//
// Output goes into a buffer sized to the content size each frame's header records, when it fits
// within the caller's cap and within what the frame's compressed bytes can produce (a zstd block
// of at least 4 bytes yields at most 128 KiB), and otherwise doubling as it fills (from 32 bytes);
// it never reserves more than the cap, so a small hostile stream cannot make a load allocate
// without bound. Past the cap the decompressor either stops and refuses (`decode_zstd_section`,
// for column sections and sidecars that valid large graphs need up to 16 GiB for), or keeps
// decoding into a scratch chunk and only counts (`decode_zstd_payload`, for compact payloads,
// which are refused above 2^31 bytes anyway): the consumer's envelope check then reports the
// exact length it was given.
//
// Concatenated frames decode one after the other; skippable frames are skipped. Every failure is
// an `IoError` of kind invalid data with the text "invalid zstd section: {}" or the limit text.
//
// A frame whose header records a content size above the limit is refused before anything is
// decompressed. A caller that knows its format passes a `HeadCheck`: it sees the output as it
// grows until it has decided, so a bomb behind a wrong magic, a small declared length or a record
// that ends early costs its first chunk of memory instead of the whole stream. The head bounds
// what is kept, never how far decoding goes: every stream is decoded to its end (or one byte past
// a section's limit), so damaged blocks anywhere refuse the read, and the outcome is the same
// whatever the allocator granted. `length` always names the stream's exact size.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string_view>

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

// What the first bytes of a section say about all of it.
struct HeadVerdict {
  enum class Kind : std::uint8_t {
    NeedMore,  // too few bytes to tell yet
    Length,    // the whole section is `length` bytes: more output is refused, never kept
    Stop,      // the consumer reads nothing past these bytes (or refuses them): the rest is counted
    Unknown,   // nothing declares the length: decompress on up to the limit
    Settled,   // these bytes settle what the consumer makes of the stream: the rest is only counted
  };
  Kind kind = Kind::NeedMore;
  std::uint64_t length = 0;

  static HeadVerdict need_more() { return {}; }
  static HeadVerdict declared(std::uint64_t length) { return {Kind::Length, length}; }
  static HeadVerdict stop() { return {Kind::Stop, 0}; }
  static HeadVerdict unknown() { return {Kind::Unknown, 0}; }
  static HeadVerdict settled() { return {Kind::Settled, 0}; }
};
// Called with all output so far (at least one byte) after each step of the decompressor, until it
// returns anything but NeedMore; it sees at most the first `limit` bytes.
using HeadCheck = std::function<HeadVerdict(std::span<const std::uint8_t> head)>;

// Decompresses a whole section, refusing more than `limit` bytes of output with
// "decompressed section exceeds the {} byte load limit", and more than a length the head
// declares with "decompressed section is longer than the {} bytes its header declares". The
// output is held whole, but for a Stop or Settled verdict, after which the output so far is
// what is kept.
[[nodiscard]] std::expected<DecompressedBytes, IoError> decode_zstd_section(
    std::span<const std::uint8_t> compressed, std::uint64_t limit = kSectionOutputLimit,
    const HeadCheck& head = {});

// Decompresses a compact payload, keeping at most `cap` bytes and counting the rest exactly, so
// the consumer refuses an oversize payload with its own envelope text. Pass `kDiskSidecarCap`
// for framed sidecars. `head` as for sections.
[[nodiscard]] std::expected<DecompressedBytes, IoError> decode_zstd_payload(
    std::span<const std::uint8_t> compressed, std::uint64_t cap = kPayloadLimit,
    const HeadCheck& head = {});

// Bytes a head check waits for before judging a magic: more than any header of ours, so the
// consumer that is handed a refused head sees every field it checks before the magic.
inline constexpr std::size_t kHeadCheckBytes = 64;

// A head check for formats that open with `magic`: once `kHeadCheckBytes` came out, output that
// does not begin with the magic is handed over at once for the consumer to refuse with its own
// text; output that does goes on to `then` (or to the limit alone).
[[nodiscard]] HeadCheck magic_head(std::string_view magic, HeadCheck then = {});

// The text of a section longer than its header declares.
[[nodiscard]] IoError longer_than_declared(std::uint64_t declared);

}  // namespace tarnel::engine::codec
