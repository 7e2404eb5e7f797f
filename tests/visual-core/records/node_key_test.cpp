/*
 * Checks the two forms of a node's key: plain_key_of turns a value into simple JSON or nothing,
 * and node_typed_key reads a stored id from a graph as a typed cell. The second test writes a
 * small container, opens it from memory and asks by node index.
 */
#include "visual-core/records/node_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tests/fixtures/compact_writer.h"
#include "tests/fixtures/container_writer.h"

namespace tarnel::visual {
namespace node_key_tests {
namespace {

using engine::Value;

// Integers must lie strictly between -2^53 and 2^53, the range in which a double holds each
// integer exactly.
TEST(PlainKeyOf, KeepsOnlyExactSmallPlainForms) {
  const std::int64_t two_53 = std::int64_t{1} << 53;
  struct Case {
    std::string name;
    Value value;
    std::optional<std::string> expected;  // compact JSON text, none when absent
  };
  // The size limit applies to the escaped JSON text: 3000 quotation marks become 6000 bytes plus
  // the two outer quotes. A NaN still has a key, which prints as null, whereas a null value has
  // none.
  const Case cases[] = {
      {"integer below 2^53", Value::int64(two_53 - 1), "9007199254740991"},
      {"integer at 2^53", Value::int64(two_53), std::nullopt},
      {"integer at -2^53", Value::int64(-two_53), std::nullopt},
      {"negative integer", Value::int64(-(two_53 - 1)), "-9007199254740991"},
      // The quotes count: a JSON text of 4096 bytes holds 4094 plain bytes.
      {"string of 4094 bytes", Value::string(std::string(4094, 's')),
       "\"" + std::string(4094, 's') + "\""},
      {"string of 4095 bytes", Value::string(std::string(4095, 's')), std::nullopt},
      {"string of 4097 bytes", Value::string(std::string(4097, 's')), std::nullopt},
      {"string whose JSON passes 4096 bytes", Value::string(std::string(3000, '"')), std::nullopt},
      {"null", Value::null(), std::nullopt},
      {"list", Value::list({Value::int64(1)}), std::nullopt},
      {"boolean", Value::boolean(true), "true"},
      {"float", Value::float64(2.5), "2.5"},
      {"nan float", Value::float64(std::nan("")), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto key = plain_key_of(c.value);
    // Must stop the test on a mismatch, since the comparison below dereferences both optionals.
    ASSERT_EQ(key.has_value(), c.expected.has_value());
    if (key) {
      EXPECT_EQ(engine::json::to_json_text(*key), *c.expected);
    }
  }
}

TEST(NodeTypedKey, ReadsTheStoredIdOrMissing) {
  fixtures::ContainerDescription g;
  g.nodes.push_back(fixtures::ContainerNode{Value::int64(7), Value::string("a"), "T", {}});
  g.nodes.push_back(fixtures::ContainerNode{Value::string("k"), Value::string("b"), "T", {}});
  g.nodes.push_back(fixtures::ContainerNode{Value::null(), Value::string("c"), "T", {}});
  // A default node stores no id, unlike the one before it, which stores a null; the two must stay
  // distinguishable as missing and null.
  g.nodes.emplace_back();
  const std::string bytes = fixtures::write_container(g);
  const auto graph = engine::open_graph_bytes(fixtures::byte_span(bytes), {});
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
  EXPECT_EQ(node_typed_key(**graph, 0), RecordCell::value(TypedValue::int64("7")));
  EXPECT_EQ(node_typed_key(**graph, 1), RecordCell::value(TypedValue::string("k")));
  EXPECT_EQ(node_typed_key(**graph, 2), RecordCell::null());
  EXPECT_EQ(node_typed_key(**graph, 3), RecordCell::missing());
  // An index past the four nodes reads as missing instead of failing.
  EXPECT_EQ(node_typed_key(**graph, 99), RecordCell::missing());
  EXPECT_EQ(node_id_value(**graph, 3), std::nullopt);
}

}  // namespace
}  // namespace node_key_tests
}  // namespace tarnel::visual
