#include "visual-core/query_cells/json_safe_integers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/writer.h"

namespace tarnel::visual {
namespace json_safe_integers_tests {
namespace {

namespace json = engine::json;

TEST(JsonSafeIntegers, RewritesOnlyIntegersADoubleCannotHold) {
  struct Case {
    std::string name;
    json::Value input;
    std::string expected;
  };
  json::Object nested;
  nested.insert("a", json::Value(json::Array{json::Value::u64(std::uint64_t{1} << 53),
                                             json::Value::i64(-5)}));
  nested.insert("b", json::Value::f64(9007199254740992.0));
  const std::vector<Case> cases = {
      {"2^53 - 1", json::Value::u64((std::uint64_t{1} << 53) - 1), "9007199254740991"},
      {"2^53", json::Value::u64(std::uint64_t{1} << 53), R"("9007199254740992")"},
      {"largest u64", json::Value::u64(std::numeric_limits<std::uint64_t>::max()),
       R"("18446744073709551615")"},
      {"-(2^53 - 1)", json::Value::i64(-9007199254740991), "-9007199254740991"},
      {"-2^53", json::Value::i64(-9007199254740992), R"("-9007199254740992")"},
      {"smallest i64", json::Value::i64(std::numeric_limits<std::int64_t>::min()),
       R"("-9223372036854775808")"},
      {"a float stays a number", json::Value::f64(1e300), "1e+300"},
      {"nested", json::Value(nested), R"({"a":["9007199254740992",-5],"b":9007199254740992.0})"},
      {"text", json::Value("9007199254740992"), R"("9007199254740992")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::to_json_text(json_safe_integers(c.input)), c.expected);
  }
}

}  // namespace
}  // namespace json_safe_integers_tests
}  // namespace tarnel::visual
