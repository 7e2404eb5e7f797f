#include "engine/base/codec/bounded_zstd.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <zstd.h>
#include <zstd_errors.h>

#include "engine/base/huge_pages.h"

namespace tarnel::engine::codec {
namespace {

enum class PastCap { Refuse, Count };

IoError invalid_zstd(std::string_view detail) {
  return IoError::invalid_data(fmt::format("invalid zstd section: {}", detail));
}

struct DctxFree {
  void operator()(ZSTD_DCtx* dctx) const { ZSTD_freeDCtx(dctx); }
};

// The next capacity when a full buffer must take more: twice the old one, at least 32 bytes, at
// most the cap.
std::uint64_t grown_capacity(std::uint64_t capacity, std::uint64_t cap) {
  const std::uint64_t doubled = capacity == 0 ? 32 : (capacity > cap / 2 ? cap : capacity * 2);
  return std::min(std::max<std::uint64_t>(doubled, 32), cap);
}

// The most output a zstd stream of `compressed` bytes can produce: every block takes at least four
// bytes (a three-byte header and one byte repeated) and yields at most 128 KiB, so a header that
// records more than this over its own frame is lying and costs no reservation.
std::uint64_t plausible_output(std::size_t compressed) {
  constexpr std::uint64_t kMostOutputPerByte = (std::uint64_t{1} << 17) / 4;
  return compressed > UINT64_MAX / kMostOutputPerByte ? UINT64_MAX
                                                      : compressed * kMostOutputPerByte;
}

// Makes room for the content size the frame at `frame` records, on top of the output kept so
// far and up to `keep`, so an honest frame is decoded into one allocation instead of doubling.
// The reservation never exceeds what the compressed bytes left can produce: past that, output
// grows the buffer only as it arrives. A frame that records nothing leaves the growth to the
// doubling; so does a refused allocation, which changes where output is written and never what
// the read returns.
void reserve_recorded(ByteBuffer& buffer, std::span<const std::uint8_t> frame, std::uint64_t keep) {
  if (frame.empty()) return;
  const unsigned long long recorded = ZSTD_getFrameContentSize(frame.data(), frame.size());
  if (recorded == ZSTD_CONTENTSIZE_UNKNOWN || recorded == ZSTD_CONTENTSIZE_ERROR) return;
  const std::uint64_t room = keep > buffer.size() ? keep - buffer.size() : 0;
  const std::uint64_t want =
      buffer.size() + std::min({std::uint64_t{recorded}, room, plausible_output(frame.size())});
  if (buffer.reserve(static_cast<std::size_t>(want))) {
    advise_huge_pages(buffer.data() + buffer.size(), buffer.capacity() - buffer.size());
  }
}

IoError over_limit(std::uint64_t limit) {
  return IoError::invalid_data(
      fmt::format("decompressed section exceeds the {} byte load limit", limit));
}

// Every stream is decoded to its end (or, for a section, to one byte past the limit) whatever the
// head decides: damage anywhere in it refuses the read, as it does when the consumer needs every
// byte. The head only bounds what is kept, and a declared length is judged once the stream is
// known to be sound. So the outcome never depends on how much output each decoding step had room
// for, which changes with what the allocator granted.
std::expected<DecompressedBytes, IoError> decompress(std::span<const std::uint8_t> compressed,
                                                     std::uint64_t cap, PastCap past_cap,
                                                     const HeadCheck& head) {
  if (compressed.empty()) return std::unexpected(invalid_zstd("incomplete frame"));
  if (past_cap == PastCap::Refuse) {
    // An honest frame header that records more than the limit needs no decompressing to refuse.
    const unsigned long long recorded =
        ZSTD_getFrameContentSize(compressed.data(), compressed.size());
    if (recorded != ZSTD_CONTENTSIZE_UNKNOWN && recorded != ZSTD_CONTENTSIZE_ERROR &&
        recorded > cap) {
      return std::unexpected(over_limit(cap));
    }
  }
  bool deciding = static_cast<bool>(head);
  std::uint64_t declared = UINT64_MAX;
  std::unique_ptr<ZSTD_DCtx, DctxFree> dctx(ZSTD_createDCtx());
  if (!dctx) {
    return std::unexpected(invalid_zstd(ZSTD_getErrorString(ZSTD_error_memory_allocation)));
  }
  DecompressedBytes out;
  // The most output kept: the cap, or what the head had once it settled the consumer's outcome.
  std::uint64_t keep = cap;
  std::vector<std::uint8_t> scratch;  // output with no room in the buffer yet
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  reserve_recorded(out.buffer, compressed, keep);
  while (true) {
    const bool direct = out.buffer.size() < std::min<std::uint64_t>(out.buffer.capacity(), keep);
    if (!direct && scratch.empty()) scratch.resize(ZSTD_DStreamOutSize());
    // A section's decoding ends exactly one byte past the limit, so which of the limit and damage
    // further on is met first does not depend on where the steps before fell.
    std::size_t room =
        direct ? static_cast<std::size_t>(std::min<std::uint64_t>(out.buffer.capacity(), keep) -
                                          out.buffer.size())
               : scratch.size();
    if (!direct && past_cap == PastCap::Refuse) {
      room = static_cast<std::size_t>(std::min<std::uint64_t>(room, cap + 1 - out.length));
    }
    ZSTD_outBuffer dst{direct ? out.buffer.data() + out.buffer.size() : scratch.data(), room, 0};
    const std::size_t pending = ZSTD_decompressStream(dctx.get(), &dst, &in);
    if (ZSTD_isError(pending)) return std::unexpected(invalid_zstd(ZSTD_getErrorName(pending)));
    out.length += dst.pos;
    if (past_cap == PastCap::Refuse && out.length > cap) {
      // Output past a declared length was refused before the limit was reached.
      if (declared < cap) return std::unexpected(longer_than_declared(declared));
      return std::unexpected(over_limit(cap));
    }
    if (direct) {
      out.buffer.commit(dst.pos);
    } else {
      // Move the scratch output into the buffer, growing it up to what is kept; the rest is
      // counted.
      std::span<const std::uint8_t> produced(scratch.data(), dst.pos);
      while (!produced.empty() && out.buffer.size() < keep) {
        if (out.buffer.size() == out.buffer.capacity()) {
          const std::uint64_t next = grown_capacity(out.buffer.capacity(), keep);
          if (!out.buffer.reserve(static_cast<std::size_t>(next))) {
            return std::unexpected(IoError::out_of_memory(
                fmt::format("cannot reserve {} bytes for decompressed output", next)));
          }
        }
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(
            std::min<std::uint64_t>(out.buffer.capacity(), keep) - out.buffer.size(),
            produced.size()));
        out.buffer.append(produced.first(take));
        produced = produced.subspan(take);
      }
    }
    if (deciding && out.buffer.size() > 0 && out.buffer.size() == out.length) {
      const HeadVerdict verdict = head(out.buffer.bytes());
      switch (verdict.kind) {
        case HeadVerdict::Kind::NeedMore:
          break;
        case HeadVerdict::Kind::Length:
          declared = verdict.length;
          deciding = false;
          // Nothing past the declared length is ever handed over.
          keep = std::max<std::uint64_t>(out.buffer.size(), std::min(keep, declared));
          break;
        case HeadVerdict::Kind::Unknown:
          deciding = false;
          break;
        case HeadVerdict::Kind::Stop:
        case HeadVerdict::Kind::Settled:
          deciding = false;
          keep = out.buffer.size();
          break;
      }
    }
    if (pending == 0 && in.pos < in.size) {
      // A frame ended and another follows.
      reserve_recorded(out.buffer, compressed.subspan(in.pos), keep);
    }
    if (in.pos == in.size) {
      if (pending == 0) break;  // every frame decoded and flushed
      // A decoder that had room for more output and no input left is waiting for bytes that
      // will never come.
      if (dst.pos < dst.size) return std::unexpected(invalid_zstd("incomplete frame"));
    }
  }
  if (out.length > declared) return std::unexpected(longer_than_declared(declared));
  return out;
}

}  // namespace

std::expected<DecompressedBytes, IoError> decode_zstd_section(
    std::span<const std::uint8_t> compressed, std::uint64_t limit, const HeadCheck& head) {
  return decompress(compressed, limit, PastCap::Refuse, head);
}

std::expected<DecompressedBytes, IoError> decode_zstd_payload(
    std::span<const std::uint8_t> compressed, std::uint64_t cap, const HeadCheck& head) {
  return decompress(compressed, cap, PastCap::Count, head);
}

HeadCheck magic_head(std::string_view magic, HeadCheck then) {
  return [magic = std::string(magic), then = std::move(then)](std::span<const std::uint8_t> head) {
    if (head.size() < std::max(kHeadCheckBytes, magic.size())) return HeadVerdict::need_more();
    if (std::memcmp(head.data(), magic.data(), magic.size()) != 0) return HeadVerdict::stop();
    return then ? then(head) : HeadVerdict::unknown();
  };
}

IoError longer_than_declared(std::uint64_t declared) {
  return IoError::invalid_data(fmt::format(
      "decompressed section is longer than the {} bytes its header declares", declared));
}

}  // namespace tarnel::engine::codec
