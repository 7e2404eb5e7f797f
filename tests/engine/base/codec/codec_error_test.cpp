/*
 * Pins the exact wording of codec errors and the order of the payload size checks. Errors come
 * from named factories and are rendered two ways, as a sentence by message() and as a dump of
 * variant and fields by codec_error_debug. check_payload_envelope returns errors of the same kind
 * when a length or an allocation is over kPayloadLimit, which is 2^31 bytes. The tests walk tables
 * of rows and share no state.
 */
#include "engine/base/codec/codec_error.h"

#include <gtest/gtest.h>

namespace tarnel::engine::codec {
namespace codec_error_tests {
namespace {

TEST(CodecError, HasFixedTexts) {
  struct Case {
    const char* name;
    CodecError error;
    std::string_view text;
  };
  // The decode row passes no label, so the factory itself supplies the postcard-v1 prefix and the
  // cause's own text follows it. 2147483649 is the limit plus one and 4294967296 is twice the
  // limit.
  const Case cases[] = {
      {"encode", CodecError::encode_failed(kCodecLabel, "oops"), "postcard-v1 encode failed: oops"},
      {"decode", CodecError::decode_failed(CompactDecodeError{CompactDecodeErrorKind::BadBool}),
       "postcard-v1 decode failed: Found a bool that wasn't 0 or 1"},
      {"payload", CodecError::payload_too_large(2147483649ull, kPayloadLimit),
       "payload is 2147483649 bytes; limit is 2147483648"},
      {"allocation", CodecError::allocation_too_large(4294967296ull, kPayloadLimit),
       "payload allocation is 4294967296 bytes; limit is 2147483648"},
      {"trailing", CodecError::trailing_bytes(5), "payload has 5 trailing bytes"},
      {"version", CodecError::unknown_codec_version(7), "unknown binary codec version 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.message(), c.text);
  }
}

TEST(CodecError, DerivedFormsNameTheVariantsAndTheirFields) {
  struct Case {
    const char* name;
    CodecError error;
    std::string_view text;
  };
  // Quotes inside a message come out escaped, and the version form holds its number in parentheses
  // with no field name. The factories record what they are given: 10 against 5 is rendered without
  // regard to kPayloadLimit.
  const Case cases[] = {
      {"encode", CodecError::encode_failed(kCodecLabel, "bad \"x\""),
       "Encode { codec: \"postcard-v1\", message: \"bad \\\"x\\\"\" }"},
      {"decode", CodecError::decode_failed(CompactDecodeError{CompactDecodeErrorKind::BadBool}),
       "Decode { codec: \"postcard-v1\", message: \"Found a bool that wasn't 0 or 1\" }"},
      {"size", CodecError::payload_too_large(10, 5), "SizeLimit { actual: 10, limit: 5 }"},
      {"allocation", CodecError::allocation_too_large(4294967296ull, kPayloadLimit),
       "AllocationLimit { actual: 4294967296, limit: 2147483648 }"},
      {"trailing", CodecError::trailing_bytes(1), "TrailingBytes { remaining: 1 }"},
      {"version", CodecError::unknown_codec_version(7), "UnknownCodecVersion(7)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(codec_error_debug(c.error), c.text);
  }
}

TEST(CheckPayloadEnvelope, ChecksLengthBeforeAllocation) {
  struct Case {
    const char* name;
    std::uint64_t length;
    std::uint64_t allocation;
    std::string_view expected;  // empty when accepted
  };
  // Both limits are inclusive: 2^31 passes and 2^31 + 1 fails. When both figures are too big the
  // length is the one reported, so swapping the two checks would break the fourth row.
  const Case cases[] = {
      {"at both limits", kPayloadLimit, kPayloadLimit, ""},
      {"empty", 0, 0, ""},
      {"length over", kPayloadLimit + 1, 0, "payload is 2147483649 bytes; limit is 2147483648"},
      {"both over reports length", kPayloadLimit + 1, kPayloadLimit * 2,
       "payload is 2147483649 bytes; limit is 2147483648"},
      {"allocation over", 10, kPayloadLimit * 2,
       "payload allocation is 4294967296 bytes; limit is 2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = check_payload_envelope(c.length, c.allocation);
    if (c.expected.empty()) {
      EXPECT_TRUE(result.has_value());
    } else {
      // error() may be read only when no value is held, so the test stops here if the input was
      // accepted.
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message(), c.expected);
    }
  }
}

}  // namespace
}  // namespace codec_error_tests
}  // namespace tarnel::engine::codec
