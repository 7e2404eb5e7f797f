/*
 * Checks crc32_ieee against known CRC-32 values, including the standard check string and the empty
 * input, whose result is 0 because the all-ones start value and the final inversion cancel out.
 */
#include "engine/base/codec/crc32.h"

#include <gtest/gtest.h>

#include "tools/graph_writer/compact_writer.h"

namespace tarnel::engine::codec {
namespace crc32_tests {
namespace {

TEST(Crc32, MatchesTheIsoHdlcCheckValues) {
  struct Case {
    const char* name;
    std::string_view input;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"empty", "", 0x00000000u},
      {"check string", "123456789", 0xCBF43926u},
      {"single a", "a", 0xE8B7BE43u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(crc32_ieee(fixtures::byte_span(c.input)), c.expected);
  }
}

}  // namespace
}  // namespace crc32_tests
}  // namespace tarnel::engine::codec
