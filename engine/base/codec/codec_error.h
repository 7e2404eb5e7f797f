#pragma once
// The error of the binary payload codec and the envelope every decompressed payload must fit.
//
// A payload handed to the compact decoder is bounded twice: its length and the allocation that
// holds it (the reserved capacity of the decompression buffer, which may exceed the length) must
// each stay within 2^31 bytes. Loading reports decode failures, oversize payloads and allocations,
// trailing bytes and unknown codec tags through `CodecError`, whose texts are fixed.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/codec/compact_reader.h"

namespace tarnel::engine::codec {

// The label of the compact encoding in decode and encode failure texts.
inline constexpr std::string_view kCodecLabel = "postcard-v1";
// The codec version tag naming the compact encoding, version 1.
inline constexpr std::uint8_t kCodecVersionTag = 2;
// Largest payload length, and largest payload allocation, accepted for decoding.
inline constexpr std::uint64_t kPayloadLimit = std::uint64_t{1} << 31;

enum class CodecErrorKind {
  EncodeFailed,
  DecodeFailed,
  PayloadTooLarge,
  AllocationTooLarge,
  TrailingBytes,
  UnknownCodecVersion,
};

class CodecError {
 public:
  static CodecError encode_failed(std::string_view codec, std::string_view detail) {
    return CodecError(CodecErrorKind::EncodeFailed, std::string(codec), std::string(detail), 0, 0);
  }
  static CodecError decode_failed(std::string_view codec, std::string_view detail) {
    return CodecError(CodecErrorKind::DecodeFailed, std::string(codec), std::string(detail), 0, 0);
  }
  // Decode failure of the compact encoding, with its label and the decoder's text.
  static CodecError decode_failed(const CompactDecodeError& error) {
    return decode_failed(kCodecLabel, error.message());
  }
  static CodecError payload_too_large(std::uint64_t length, std::uint64_t limit) {
    return CodecError(CodecErrorKind::PayloadTooLarge, {}, {}, length, limit);
  }
  static CodecError allocation_too_large(std::uint64_t allocation, std::uint64_t limit) {
    return CodecError(CodecErrorKind::AllocationTooLarge, {}, {}, allocation, limit);
  }
  static CodecError trailing_bytes(std::uint64_t count) {
    return CodecError(CodecErrorKind::TrailingBytes, {}, {}, count, 0);
  }
  static CodecError unknown_codec_version(std::uint8_t tag) {
    return CodecError(CodecErrorKind::UnknownCodecVersion, {}, {}, tag, 0);
  }

  [[nodiscard]] CodecErrorKind kind() const { return kind_; }
  // The fixed text of the variant, numbers in decimal.
  [[nodiscard]] std::string message() const;
  friend std::string codec_error_debug(const CodecError& error);

  friend bool operator==(const CodecError&, const CodecError&) = default;

 private:
  CodecError(CodecErrorKind kind, std::string codec, std::string detail, std::uint64_t amount,
             std::uint64_t limit)
      : kind_(kind),
        codec_(std::move(codec)),
        detail_(std::move(detail)),
        amount_(amount),
        limit_(limit) {}

  CodecErrorKind kind_;
  std::string codec_;     // encode and decode failures
  std::string detail_;    // encode and decode failures
  std::uint64_t amount_;  // bytes, allocation, trailing count or version tag
  std::uint64_t limit_;   // payload and allocation limits
};

// The derived form: Encode { codec: "postcard-v1", message: "..." }, Decode { ... },
// SizeLimit { actual: 10, limit: 5 }, AllocationLimit { actual, limit },
// TrailingBytes { remaining: 1 }, UnknownCodecVersion(7).
[[nodiscard]] std::string codec_error_debug(const CodecError& error);

// A decompressed payload as the envelope checks see it. `length` is the number of bytes the
// stream produced: it exceeds `kept.size()` only when the decompressor stopped keeping bytes at
// its cap, and then the payload is refused before `kept` is read.
struct PayloadBytes {
  std::span<const std::uint8_t> kept;
  std::uint64_t length = 0;
  std::uint64_t allocation = 0;

  // A payload held whole in a buffer of `allocation` reserved bytes.
  static PayloadBytes whole(std::span<const std::uint8_t> bytes, std::uint64_t allocation) {
    return {bytes, bytes.size(), allocation};
  }
};

// Payload length first, then the allocation, each against 2^31.
[[nodiscard]] std::expected<void, CodecError> check_payload_envelope(std::uint64_t length,
                                                                     std::uint64_t allocation);

}  // namespace tarnel::engine::codec
