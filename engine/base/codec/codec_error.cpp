/*
 * Renders codec errors as text and enforces the size envelope of a payload. Both renderers switch
 * on the error's kind and read just the fields that kind fills in, so `amount_` is a length, an
 * allocation, a trailing count or a version tag depending on the case. The envelope check builds
 * its refusals with the same error type, and they can then be printed by either renderer.
 */
#include "engine/base/codec/codec_error.h"

#include <fmt/format.h>

#include "engine/base/debug_text.h"

namespace tarnel::engine::codec {

std::string CodecError::message() const {
  switch (kind_) {
    case CodecErrorKind::EncodeFailed:
      return fmt::format("{} encode failed: {}", codec_, detail_);
    case CodecErrorKind::DecodeFailed:
      return fmt::format("{} decode failed: {}", codec_, detail_);
    case CodecErrorKind::PayloadTooLarge:
      return fmt::format("payload is {} bytes; limit is {}", amount_, limit_);
    case CodecErrorKind::AllocationTooLarge:
      return fmt::format("payload allocation is {} bytes; limit is {}", amount_, limit_);
    case CodecErrorKind::TrailingBytes:
      return fmt::format("payload has {} trailing bytes", amount_);
    case CodecErrorKind::UnknownCodecVersion:
      return fmt::format("unknown binary codec version {}", amount_);
  }
  // Reached only if `kind_` holds a value outside the enumerators, since each case above returns.
  return {};
}

std::string codec_error_debug(const CodecError& error) {
  switch (error.kind_) {
    case CodecErrorKind::EncodeFailed:
      // Doubled braces are fmt's escape for literal ones; the single pairs take the quoted values.
      return fmt::format("Encode {{ codec: {}, message: {} }}", quoted_text(error.codec_),
                         quoted_text(error.detail_));
    case CodecErrorKind::DecodeFailed:
      return fmt::format("Decode {{ codec: {}, message: {} }}", quoted_text(error.codec_),
                         quoted_text(error.detail_));
    case CodecErrorKind::PayloadTooLarge:
      return fmt::format("SizeLimit {{ actual: {}, limit: {} }}", error.amount_, error.limit_);
    case CodecErrorKind::AllocationTooLarge:
      return fmt::format("AllocationLimit {{ actual: {}, limit: {} }}", error.amount_,
                         error.limit_);
    case CodecErrorKind::TrailingBytes:
      return fmt::format("TrailingBytes {{ remaining: {} }}", error.amount_);
    case CodecErrorKind::UnknownCodecVersion:
      return fmt::format("UnknownCodecVersion({})", error.amount_);
  }
  return {};
}

std::expected<void, CodecError> check_payload_envelope(std::uint64_t length,
                                                       std::uint64_t allocation) {
  // The limit itself is accepted: 2^31 bytes pass and 2^31 + 1 are refused.
  if (length > kPayloadLimit) {
    return std::unexpected(CodecError::payload_too_large(length, kPayloadLimit));
  }
  // A short payload can still fail here, for example 10 bytes held in a buffer with 2^31 + 1
  // reserved.
  if (allocation > kPayloadLimit) {
    return std::unexpected(CodecError::allocation_too_large(allocation, kPayloadLimit));
  }
  return {};
}

}  // namespace tarnel::engine::codec
