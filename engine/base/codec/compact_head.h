#pragma once
// Judging a compact payload on the first bytes that come out of its zstd stream.
//
// A compact record declares every count and length before the items it counts, so the record's
// own decoder, run over a prefix of the payload, tells whether that prefix already settles the
// outcome: the record ends within it (anything after is trailing bytes, however many), or a byte
// within it is refused (whatever follows). Only running out of bytes leaves the outcome open. A
// decoder that reads forward and never looks at how many bytes remain for anything but its
// reservations gives the same outcome on the prefix as on the whole payload, so the decompressor
// may stop keeping output once the head is settled (`HeadVerdict::settled`) and only count the
// rest, which keeps the envelope and trailing-byte texts exact while a zero bomb behind a short
// record costs no memory.
//
// Judging decodes the head from the start each time it grows, so it stops at
// `kCompactHeadBudget` bytes: past that the payload is decompressed as before.

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <utility>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/codec/compact_reader.h"
#include "engine/base/codec/payload_frame.h"

namespace tarnel::engine::codec {

// The longest head a compact judge decodes.
inline constexpr std::size_t kCompactHeadBudget = 256 * 1024;

// The verdict on `head`, the first bytes of a payload that `decode` (a callable taking
// `CompactReader&` and returning a `CompactResult`) reads whole. `judged` is the head size the
// budget is measured by (the head of a framed payload includes its frame).
template <class Decode>
[[nodiscard]] HeadVerdict judge_compact_head(std::span<const std::uint8_t> head, Decode&& decode,
                                             std::size_t judged) {
  if (judged > kCompactHeadBudget) return HeadVerdict::unknown();
  CompactReader reader(head);
  try {
    const auto record = decode(reader);
    if (!record && record.error().kind == CompactDecodeErrorKind::UnexpectedEnd) {
      return HeadVerdict::need_more();
    }
  } catch (const std::bad_alloc&) {
    // The consumer meets the same shortage with its own text.
    return HeadVerdict::unknown();
  }
  return HeadVerdict::settled();
}

// A head check for a payload that `decode` reads whole from its first byte.
template <class Decode>
[[nodiscard]] HeadCheck compact_head(Decode decode) {
  return [decode = std::move(decode)](std::span<const std::uint8_t> head) {
    return judge_compact_head(head, decode, head.size());
  };
}

// The payload judge for a framed disk sidecar, to follow `magic_head` (which has checked the magic
// and waited for more bytes than the frame): another codec tag is handed over for the frame check
// to refuse, and the payload after the frame is judged by `decode`.
template <class Decode>
[[nodiscard]] HeadCheck framed_payload_head(Decode decode) {
  return [decode = std::move(decode)](std::span<const std::uint8_t> head) {
    if (head.size() < kDiskSidecarHeaderSize) return HeadVerdict::need_more();
    if (head[kDiskSidecarMagic.size()] != kCodecVersionTag) return HeadVerdict::stop();
    return judge_compact_head(head.subspan(kDiskSidecarHeaderSize), decode, head.size());
  };
}

}  // namespace tarnel::engine::codec
