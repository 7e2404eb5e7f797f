#include <gtest/gtest.h>

#include <new>
#include <string>

#include "engine/datatypes/value.h"
#include "engine/datatypes/value_compare.h"
#include "tests/fixtures/allocation_probe.h"

namespace tarnel::engine {
namespace value_allocation_tests {
namespace {

// A failed allocation while a value is made or copied leaves no half-made value behind: the
// failure surfaces as std::bad_alloc and nothing is freed twice.
TEST(ValueAllocation, AFailedTextAllocationLeavesNothingToFree) {
  const std::string text = "a text long enough to live on the heap";
  {
    fixtures::FailOneAllocation fail(0);
    EXPECT_THROW((void)Value::string(text), std::bad_alloc);
    EXPECT_TRUE(fail.refused());
  }
  const Value original = Value::string(text);
  {
    fixtures::FailOneAllocation fail(0);
    EXPECT_THROW({ Value copy(original); }, std::bad_alloc);
  }
  EXPECT_TRUE(value_eq(Value(original), Value::string(text)));
}

}  // namespace
}  // namespace value_allocation_tests
}  // namespace tarnel::engine
