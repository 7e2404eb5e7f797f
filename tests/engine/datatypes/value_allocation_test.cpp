#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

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

// A path, node or map held in a list is freed where it lies: dropping a list of many of them needs
// no room to set them aside first, whether their maps are shared (and hold lists) or their own
// (of scalars).
TEST(ValueAllocation, DroppingAListOfRecordsAllocatesNothing) {
  const PropMap shared = prop_map_from_pairs(
      {{"name", Value::string("a shared node")}, {"tags", Value::list({Value::int64(1)})}});
  for (const bool own_maps : {false, true}) {
    SCOPED_TRACE(own_maps ? "maps of their own" : "shared maps");
    const auto map = [&] {
      return own_maps ? prop_map_from_pairs({{"rank", Value::int64(2)}}) : shared;
    };
    std::vector<Value> items;
    for (std::uint32_t i = 0; i < 1'000; ++i) {
      PathValue path;
      path.nodes.push_back(NodeValue{i, {"P"}, map()});
      path.nodes.push_back(NodeValue{i + 1, {"P"}, map()});
      path.rels.push_back(RelValue{i, i, i + 1, "R", map()});
      items.push_back(Value::path(std::move(path)));
      items.push_back(Value::node(NodeValue{i, {"P"}, map()}));
      items.push_back(Value::map(map()));
    }
    Value list = Value::list(std::move(items));
    const fixtures::LargestAllocation probe;
    list = Value();
    EXPECT_EQ(probe.bytes(), 0u);
  }
}

}  // namespace
}  // namespace value_allocation_tests
}  // namespace tarnel::engine
