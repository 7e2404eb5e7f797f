/*
 * Checks that type_name_count counts the distinct type names of an index, made of its own live
 * names plus the names of an optional mapped base that are not marked removed.
 */
#include "engine/graph/core/type_name_count.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/storage/disk/type_index_file.h"

namespace tarnel::engine {
namespace type_name_count_tests {
namespace {

// The flag keeps an index with an empty base apart from one with no base at all, where mapped
// stays null. Node lists are left empty, since only names matter here.
TypeIndex index_of(const std::vector<std::string>& own, const std::vector<std::string>& base,
                   const std::vector<std::string>& removed, bool with_base) {
  TypeIndex index;
  for (const std::string& name : own) index.live[name] = {};
  for (const std::string& name : removed) index.removed.insert(name);
  if (with_base) {
    auto mapped = std::make_shared<disk::MappedTypeIndex>();
    for (const std::string& name : base) mapped->by_name[name] = {};
    index.mapped = mapped;
  }
  return index;
}

TEST(TypeNameCount, CountsEachNameOfOwnAndBaseOnce) {
  struct Case {
    const char* name;
    TypeIndex index;
    std::uint64_t expected;
  };
  std::vector<Case> cases;
  cases.push_back({"own only", index_of({"A", "B"}, {}, {}, false), 2});
  // B is in both layers and counts once, and D is removed from the base, which leaves A, B and C.
  cases.push_back(
      {"layered with a removal", index_of({"A", "B"}, {"B", "C", "D"}, {"D"}, true), 3});
  cases.push_back({"nothing removed", index_of({"A"}, {"B", "C"}, {}, true), 3});
  cases.push_back({"empty base", index_of({"A", "B"}, {}, {}, true), 2});
  cases.push_back({"empty", index_of({}, {}, {}, false), 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(type_name_count(c.index), c.expected);
  }
}

}  // namespace
}  // namespace type_name_count_tests
}  // namespace tarnel::engine
