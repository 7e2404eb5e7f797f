#include "engine/datatypes/value.h"

#include <gtest/gtest.h>

namespace tarnel::engine {
namespace {

TEST(Value, IsThirtyTwoBytesAndDefaultsToNull) {
  EXPECT_EQ(sizeof(Value), 32u);
  EXPECT_EQ(Value().kind(), ValueKind::Null);
}

}  // namespace
}  // namespace tarnel::engine
