#include "engine/base/codec/bounded_zstd.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <zstd.h>
#include <zstd_errors.h>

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

std::expected<DecompressedBytes, IoError> decompress(std::span<const std::uint8_t> compressed,
                                                     std::uint64_t cap, PastCap past_cap) {
  if (compressed.empty()) return std::unexpected(invalid_zstd("incomplete frame"));
  std::unique_ptr<ZSTD_DCtx, DctxFree> dctx(ZSTD_createDCtx());
  if (!dctx) {
    return std::unexpected(invalid_zstd(ZSTD_getErrorString(ZSTD_error_memory_allocation)));
  }
  DecompressedBytes out;
  std::vector<std::uint8_t> scratch;  // output with no room in the buffer yet
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  while (true) {
    const bool direct = out.buffer.size() < out.buffer.capacity();
    if (!direct && scratch.empty()) scratch.resize(ZSTD_DStreamOutSize());
    ZSTD_outBuffer dst = direct ? ZSTD_outBuffer{out.buffer.data() + out.buffer.size(),
                                                 out.buffer.capacity() - out.buffer.size(), 0}
                                : ZSTD_outBuffer{scratch.data(), scratch.size(), 0};
    const std::size_t pending = ZSTD_decompressStream(dctx.get(), &dst, &in);
    if (ZSTD_isError(pending)) return std::unexpected(invalid_zstd(ZSTD_getErrorName(pending)));
    out.length += dst.pos;
    if (past_cap == PastCap::Refuse && out.length > cap) {
      return std::unexpected(IoError::invalid_data(
          fmt::format("decompressed section exceeds the {} byte load limit", cap)));
    }
    if (direct) {
      out.buffer.commit(dst.pos);
    } else {
      // Move the scratch output into the buffer, growing it up to the cap; the rest is counted.
      std::span<const std::uint8_t> produced(scratch.data(), dst.pos);
      while (!produced.empty()) {
        if (out.buffer.size() == out.buffer.capacity()) {
          if (out.buffer.capacity() >= cap) break;
          const std::uint64_t next = grown_capacity(out.buffer.capacity(), cap);
          if (!out.buffer.reserve(static_cast<std::size_t>(next))) {
            return std::unexpected(IoError::out_of_memory(
                fmt::format("cannot reserve {} bytes for decompressed output", next)));
          }
        }
        const std::size_t take =
            std::min(out.buffer.capacity() - out.buffer.size(), produced.size());
        out.buffer.append(produced.first(take));
        produced = produced.subspan(take);
      }
    }
    if (in.pos == in.size) {
      if (pending == 0) break;  // every frame decoded and flushed
      // A decoder that had room for more output and no input left is waiting for bytes that
      // will never come.
      if (dst.pos < dst.size) return std::unexpected(invalid_zstd("incomplete frame"));
    }
  }
  return out;
}

}  // namespace

std::expected<DecompressedBytes, IoError> decode_zstd_section(
    std::span<const std::uint8_t> compressed, std::uint64_t limit) {
  return decompress(compressed, limit, PastCap::Refuse);
}

std::expected<DecompressedBytes, IoError> decode_zstd_payload(
    std::span<const std::uint8_t> compressed, std::uint64_t cap) {
  return decompress(compressed, cap, PastCap::Count);
}

}  // namespace tarnel::engine::codec
