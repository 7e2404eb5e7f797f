/*
 * Checks two ways of giving a key: plain_key_of, which yields a JSON scalar or nothing for a
 * value, and node_typed_key, which yields a typed record cell for a node of an open graph. The
 * first is fed values directly, the second a graph written and opened in memory.
 */
#include "visual-core/view/node_key.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/writer.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::visual {
namespace node_key_tests {
namespace {

using engine::Value;

// "none" marks the absence of a key. A string key prints with its JSON quotes, so it cannot be
// mistaken for that marker.
std::string plain_text(const Value& value) {
  const auto key = plain_key_of(value);
  return key ? engine::json::to_json_text(*key) : "none";
}

TEST(PlainKeyOf, KeepsOnlyExactSmallScalars) {
  constexpr std::int64_t two_53 = std::int64_t{1} << 53;
  struct Case {
    std::string name;
    Value value;
    std::string expected;
  };
  // Integers are kept up to 2^53 - 1 on either side of zero, the range in which a double holds
  // each integer without ambiguity. The string limit counts JSON bytes: 4094 letters plus two
  // quotes make 4096 and pass, 4095 letters make 4097 and fail, and 2100 quote characters, escaped
  // to two bytes each, make 4202.
  const Case cases[] = {
      {"2^53", Value::int64(two_53), "none"},
      {"2^53 - 1", Value::int64(two_53 - 1), "9007199254740991"},
      {"-(2^53 - 1)", Value::int64(-(two_53 - 1)), "-9007199254740991"},
      {"-2^53", Value::int64(-two_53), "none"},
      {"the smallest int64", Value::int64(std::numeric_limits<std::int64_t>::min()), "none"},
      {"a string whose JSON is 4096 bytes", Value::string(std::string(4094, 'a')),
       "\"" + std::string(4094, 'a') + "\""},
      {"a string whose JSON is 4097 bytes", Value::string(std::string(4095, 'a')), "none"},
      {"a 4097-byte string", Value::string(std::string(4097, 'a')), "none"},
      {"a string whose JSON passes 4096 bytes", Value::string(std::string(2100, '"')), "none"},
      {"a map", Value::map(engine::prop_map_from_pairs({{"a", Value::int64(1)}})), "none"},
      {"a list", Value::list({Value::int64(1)}), "none"},
      {"null", Value::null(), "none"},
      {"a float", Value::float64(2.5), "2.5"},
      {"a boolean", Value::boolean(true), "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plain_text(c.value), c.expected);
  }
}

TEST(NodeTypedKey, ReadsTheStoredIdOrTheIdColumn) {
  fixtures::ContainerDescription g;
  g.nodes.push_back(
      fixtures::ContainerNode{Value::string("c1"), Value::string("Paris"), "City", {}});
  // The stored id is null, so the key has to come from the `__id__` column of its type, where this
  // first Person is row 0.
  g.nodes.push_back(fixtures::ContainerNode{Value::null(), Value::string("p"), "Person", {}});
  // Given neither id nor type here, this node has a missing key, the same answer as for node 99,
  // which is past the end.
  g.nodes.emplace_back();
  g.column_sections.push_back(
      {"Person",
       {fixtures::PackedRecord{"__id__", "int64", fixtures::packed_int64({101})},
        fixtures::PackedRecord{"__title__", "string", fixtures::packed_string({"Ann"})}},
       {},
       {}});
  auto graph = engine::open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  ASSERT_TRUE(graph.has_value()) << graph.error().message;

  EXPECT_EQ(node_typed_key(**graph, 0), RecordCell::value(TypedValue::string("c1")));
  // The typed cell carries the integer as decimal text.
  EXPECT_EQ(node_typed_key(**graph, 1), RecordCell::value(TypedValue::int64("101")));
  EXPECT_EQ(node_typed_key(**graph, 2), RecordCell::missing());
  EXPECT_EQ(node_typed_key(**graph, 99), RecordCell::missing());
}

}  // namespace
}  // namespace node_key_tests
}  // namespace tarnel::visual
