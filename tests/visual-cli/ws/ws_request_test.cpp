/*
 * Turns the JSON object of a socket message into a typed request and checks the result or the
 * exact refusal text. entries_of supplies the object's entries as a list, deserialize_ws_request
 * finds the "type" tag among them and then reads the fields that kind takes. The tag may be a name
 * or an index into kRequestKinds, and both must give equal requests. The tests cover every kind
 * this way, then the handling of body fields, then malformed tags.
 */
#include "visual-cli/ws/ws_request.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/reader.h"
#include "visual-core/protocol/request_kinds.h"

namespace tarnel::server {
namespace ws_request_tests {
namespace {

// Builds a request in one expression with only the named fields changed, so the others keep their
// defaults. T must be default constructible.
template <class T, class F>
T made(F change) {
  T out{};
  change(out);
  return out;
}

namespace json = engine::json;

// The entries of a JSON object given as text, in text order.
json::Content::Entries entries_of(std::string_view text) {
  // A repeated key stays in the list as two entries. The duplicate-field refusals depend on that,
  // since a map would have dropped one before the decoder saw it.
  auto content = json::parse_content(text);
  EXPECT_TRUE(content.has_value());
  return content->entries();
}

TEST(WsRequest, ResolvesEveryKindByNameAndByIndex) {
  // The bodies below are matched to kinds by position, so a new kind needs its entry at the same
  // index. Stopping here on another count keeps the loop from reading past the array.
  ASSERT_EQ(visual::kRequestKinds.size(), 22u);
  // The least body each kind takes.
  const std::string bodies[] = {R"("kind":"degree")",
                                R"("nodes":[],"relationships":[])",
                                R"("handle":["g",1],"field":"f")",
                                "",
                                R"("predicates":[])",
                                "",
                                "",
                                "",
                                "",
                                "",
                                "",
                                R"("query":"q")",
                                R"("handles":[])",
                                R"("node_type":"T")",
                                R"("handles":[])",
                                R"("slot":1)",
                                R"("slot":1)",
                                R"("slot":1)",
                                R"("slot":1)",
                                R"("query":"q")",
                                R"("node_type":"T")",
                                ""};
  for (std::size_t i = 0; i < visual::kRequestKinds.size(); ++i) {
    const std::string_view name = visual::kRequestKinds[i].name;
    SCOPED_TRACE(std::string(name));
    const auto kind = static_cast<visual::RequestKind>(i);
    // The comma is added only in front of a body, as a trailing comma would make the JSON invalid.
    const std::string rest = bodies[i].empty() ? "" : "," + bodies[i];
    auto by_name =
        deserialize_ws_request(entries_of(R"({"type":")" + std::string(name) + "\"" + rest + "}"));
    ASSERT_TRUE(by_name.has_value()) << by_name.error().text();
    EXPECT_EQ(visual::request_kind_of(*by_name), kind);
    EXPECT_EQ(visual::request_kind_name(*by_name), name);
    // The same body with the kind's position as tag: expand is {"type":"expand","slot":1} above
    // and {"type":16,"slot":1} here.
    auto by_index =
        deserialize_ws_request(entries_of(R"({"type":)" + std::to_string(i) + rest + "}"));
    ASSERT_TRUE(by_index.has_value()) << by_index.error().text();
    EXPECT_EQ(*by_index, *by_name);
  }
  // Names are matched with case. The first 30 characters reach just past the quoted name, so this
  // check does not depend on the list of kinds that follows.
  auto capitalised = deserialize_ws_request(entries_of(R"({"type":"Expand","slot":1})"));
  ASSERT_FALSE(capitalised.has_value());
  EXPECT_EQ(capitalised.error().text().substr(0, 30), "unknown variant `Expand`, expe");
}

TEST(WsRequest, DecodesTheBodyAndIgnoresThatOfReset) {
  // The tag may stand after body fields, and keys the kind does not know, here "x" and "kernel",
  // are skipped whatever their value.
  auto expand =
      deserialize_ws_request(entries_of(R"({"slot":1,"type":"expand","x":null,"kernel":[1]})"));
  ASSERT_TRUE(expand.has_value());
  EXPECT_EQ(expand->kind,
            visual::Request::Kind(made<visual::ExpandRequest>([&](auto& r) { r.slot = 1; })));

  // A known field given twice is refused; neither the first nor the last value wins.
  auto repeated = deserialize_ws_request(entries_of(R"({"type":"expand","slot":1,"slot":2})"));
  ASSERT_FALSE(repeated.has_value());
  EXPECT_EQ(repeated.error().text(), "duplicate field `slot`");

  // Reset takes no fields, so its body is not looked at and the same repeated "slot" passes.
  auto reset = deserialize_ws_request(entries_of(R"({"slot":1,"type":"reset","slot":2})"));
  ASSERT_TRUE(reset.has_value());
  EXPECT_EQ(visual::request_kind_of(*reset), visual::RequestKind::Reset);
}

TEST(WsRequest, RefusesTagsWithoutPosition) {
  struct Case {
    std::string name;
    std::string object;
    std::string message;
  };
  // The first problem met in text order decides. A second "type" is refused on its key, before its
  // value is read, so a bad second value still reports a duplicate. A numeric tag must be written
  // as an integer: 1e0 equals 1 but counts as floating point. 18446744073709551615 still fits 64
  // unsigned bits, so it is refused for its range, not its type.
  const Case cases[] = {
      {"no tag", "{}", "missing field `type`"},
      {"tag key differs in case", R"({"Type":"reset"})", "missing field `type`"},
      {"tag twice, agreeing", R"({"type":"reset","type":"reset"})", "duplicate field `type`"},
      {"a bad first tag is refused before the second is met", R"({"type":true,"type":"reset"})",
       "invalid type: boolean `true`, expected variant identifier"},
      {"a good first tag and a bad second", R"({"type":"reset","type":true})",
       "duplicate field `type`"},
      {"tag an array", R"({"type":["reset"]})",
       "invalid type: sequence, expected variant identifier"},
      {"tag an object", R"({"type":{"reset":null}})",
       "invalid type: map, expected variant identifier"},
      {"tag an exponent", R"({"type":1e0})",
       "invalid type: floating point `1.0`, expected variant identifier"},
      {"tag far too large", R"({"type":18446744073709551615})",
       "invalid value: integer `18446744073709551615`, expected variant index 0 <= i < 22"},
      {"tag with blanks", R"({"type":" reset"})",
       "unknown variant ` reset`, expected one of `calculate`, `load-entities`, `field-detail`, "
       "`reset`, `subset`, `appearance`, `presentation`, `style`, `caption`, `focus`, "
       "`highlight`, `cypher`, `records`, `browse-type`, `load-nodes`, `preview`, `expand`, "
       "`collapse`, `node-detail`, `search`, `property-stats`, `layout`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = deserialize_ws_request(entries_of(c.object));
    ASSERT_FALSE(decoded.has_value());
    // The text is compared in full, so a line or column added to a message would fail the case.
    EXPECT_EQ(decoded.error().text(), c.message);
  }
}

}  // namespace
}  // namespace ws_request_tests
}  // namespace tarnel::server
