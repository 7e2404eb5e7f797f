/*
 * Decodes request frames into typed request bodies and compares the outcome with an expected body
 * or an exact refusal text. Most tests are tables handed to one runner, which parses a frame into
 * content, moves its entries into deserialize_ws_request and checks the kind that comes out.
 * Expected bodies start from defaults and set what the frame mentions, so defaults are checked
 * along the way. One test instead reads a Cypher body from a content value, where an array is
 * accepted too, and the last one pins the numbers that the key matchers return.
 */
#include "visual-cli/request/request_bodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <variant>

#include "engine/base/json/reader.h"
#include "tests/visual-cli/request/reader_cases.h"
#include "visual-cli/ws/ws_request.h"

namespace tarnel::server {
namespace request_bodies_tests {
namespace {

// Value-initialises the body before the change runs, so a row names only the fields its frame
// sets. T has to be given by the caller, as it cannot be deduced; the lambdas can then take auto&
// and leave the type out.
template <class T, class F>
T made(F change) {
  T out{};
  change(out);
  return out;
}

namespace json = engine::json;
using visual::Request;

// A decoded body, or the refusal's message.
using Outcome = std::variant<Request::Kind, std::string>;

// A row's third member decides what is tested: a request struct converts to the decoded kind, a
// string literal to the refusal's message.
struct Case {
  std::string name;
  std::string frame;  // the frame's object without its envelope keys
  Outcome expected;
};

// Runs the rows in order and stops at the first failing ASSERT, which returns from this function
// and not from the test that called it. The tests here call it as their last step.
void run_cases(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = json::parse_content(c.frame);
    // Separates a typing error in the table from a refusal under test: a frame that is not valid
    // JSON fails here, before the decoder sees it.
    ASSERT_TRUE(content.has_value()) << content.error().text();
    // The entries are moved out of the parsed content, which must not be used for its old value
    // afterwards.
    auto decoded = deserialize_ws_request(std::move(content->entries()));
    if (const auto* message = std::get_if<std::string>(&c.expected)) {
      ASSERT_FALSE(decoded.has_value());
      // text() appends a position when the error has one, so equality with the bare message also
      // shows that errors from parsed content carry none.
      EXPECT_EQ(decoded.error().text(), *message);
    } else {
      ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
      // Comparing the kind covers both which request it is and its fields. std::get cannot throw
      // here, because the other alternative was handled by the branch above.
      EXPECT_EQ(decoded->kind, std::get<Request::Kind>(c.expected));
    }
  }
}

// Handles in these tests share the generation "g", so node(1) is the counterpart of ["g",1] and
// node(2) that of {"generation":"g","node_id":2}.
visual::NodeHandle node(std::uint32_t id) { return {"g", id}; }

TEST(RequestBodies, Expand) {
  using visual::EdgeDirection;
  using visual::ExpandRequest;
  // Entries are read in object order and missing keys are looked for afterwards. With limit -1
  // before slot 1.5 the limit is reported, and a relationship of 5 is reported although slot is
  // missing too. A repeated slot is refused even when both values agree. The tag may be a name or
  // its number, here 16 for expand. Null means absent for relationship and limit, but is refused
  // for slot and direction.
  const Case cases[] = {
      {"slot only", R"({"type":"expand","slot":5})",
       made<ExpandRequest>([&](auto& r) { r.slot = 5; })},
      {"integer tag", R"({"type":16,"slot":3})", made<ExpandRequest>([&](auto& r) { r.slot = 3; })},
      {"every key",
       R"({"type":"expand","slot":3,"relationship":"KNOWS","direction":"in","limit":7})",
       made<ExpandRequest>([&](auto& r) {
         r.slot = 3;
         r.relationship = "KNOWS";
         r.direction = EdgeDirection::In;
         r.limit = 7;
       })},
      {"nulls of the optional keys",
       R"({"type":"expand","slot":3,"relationship":null,"limit":null})",
       made<ExpandRequest>([&](auto& r) { r.slot = 3; })},
      {"direction as a single-key object", R"({"type":"expand","slot":3,"direction":{"out":null}})",
       made<ExpandRequest>([&](auto& r) {
         // The object {"out":null} has the same meaning as the plain string "out".
         r.slot = 3;
         r.direction = EdgeDirection::Out;
       })},
      {"largest slot", R"({"type":"expand","slot":4294967295})",
       made<ExpandRequest>([&](auto& r) { r.slot = 4294967295u; })},
      {"an extra key changes nothing", R"({"type":"expand","slot":5,"kernel":"radial"})",
       made<ExpandRequest>([&](auto& r) { r.slot = 5; })},
      {"slot too large", R"({"type":"expand","slot":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {"negative slot", R"({"type":"expand","slot":-1})",
       "invalid value: integer `-1`, expected u32"},
      {"slot written with a fraction", R"({"type":"expand","slot":5.0})",
       "invalid type: floating point `5.0`, expected u32"},
      {"slot a string", R"({"type":"expand","slot":"5"})",
       "invalid type: string \"5\", expected u32"},
      {"slot null", R"({"type":"expand","slot":null})", "invalid type: null, expected u32"},
      {"slot twice", R"({"type":"expand","slot":1,"slot":2})", "duplicate field `slot`"},
      {"slot twice, agreeing", R"({"type":"expand","slot":1,"slot":1})", "duplicate field `slot`"},
      {"no slot", R"({"type":"expand","direction":"out"})", "missing field `slot`"},
      {"direction null is refused", R"({"type":"expand","slot":1,"direction":null})",
       "invalid type: null, expected string or map"},
      {"unknown direction", R"({"type":"expand","slot":1,"direction":"Both"})",
       "unknown variant `Both`, expected one of `out`, `in`, `both`"},
      {"values are read in object order", R"({"type":"expand","limit":-1,"slot":1.5})",
       "invalid value: integer `-1`, expected u32"},
      {"a value error beats a missing key", R"({"type":"expand","relationship":5})",
       "invalid type: integer `5`, expected a string"},
  };
  run_cases(cases);
}

TEST(RequestBodies, SlotKinds) {
  // The three kinds carry the same slot, so what tells them apart in the comparison is the kind
  // itself: a collapse frame decoded as a preview would fail although both hold slot 2. The number
  // 18 is the tag of node-detail.
  const Case cases[] = {
      {"preview", R"({"type":"preview","slot":2})", visual::PreviewRequest{{2}}},
      {"collapse", R"({"type":"collapse","slot":2})", visual::CollapseRequest{{2}}},
      {"node-detail", R"({"type":"node-detail","slot":2})", visual::NodeDetailRequest{{2}}},
      {"node-detail by index", R"({"type":18,"slot":2})", visual::NodeDetailRequest{{2}}},
      {"no slot", R"({"type":"collapse"})", "missing field `slot`"},
      {"slot twice", R"({"type":"preview","slot":1,"slot":1})", "duplicate field `slot`"},
  };
  run_cases(cases);
}

// Covers requests that carry lists of handles as well as the ones that name a node type or a
// single field.
TEST(RequestBodies, RecordsAndLoading) {
  using visual::RecordsRequest;
  // Null is not treated alike across these bodies: a limit of null is taken as absent by
  // field-detail and browse-type but refused by records, which accepts null for field_refs alone
  // among the optional keys tried here. When several keys are missing the first in key order is
  // named, so an empty load-entities reports nodes and an empty field-detail reports handle. A
  // relation written as ["g",9,["g",1],["g",2]] fills its handle in that order, with the two nodes
  // last.
  const Case cases[] = {
      {"records with handles only", R"({"type":"records","handles":[["g",1]]})",
       made<RecordsRequest>([&](auto& r) { r.handles = {node(1)}; })},
      {"records with every key",
       R"({"type":"records","handles":[{"generation":"g","node_id":2}],"fields":["a"],)"
       R"("field_refs":[{"kind":"property","name":"a"}],"offset":3,"limit":4})",
       made<RecordsRequest>([&](auto& r) {
         r.handles = {node(2)};
         r.fields = {"a"};
         // The references form a list of their own beside the plain names in fields; setting one
         // does not fill the other, so the row gives both.
         r.field_refs = std::vector{visual::FieldRef::property("a")};
         r.offset = 3;
         r.limit = 4;
       })},
      {"records field_refs null is none", R"({"type":"records","handles":[],"field_refs":null})",
       RecordsRequest{}},
      {"records limit null is refused", R"({"type":"records","handles":[],"limit":null})",
       "invalid type: null, expected u32"},
      {"records offset null is refused", R"({"type":"records","handles":[],"offset":null})",
       "invalid type: null, expected u32"},
      {"records fields null is refused", R"({"type":"records","handles":[],"fields":null})",
       "invalid type: null, expected a sequence"},
      {"records fields not strings", R"({"type":"records","handles":[],"fields":[1]})",
       "invalid type: integer `1`, expected a string"},
      {"records without handles", R"({"type":"records","limit":5})", "missing field `handles`"},
      {"records handles null", R"({"type":"records","handles":null})",
       "invalid type: null, expected a sequence"},
      {"records a bad field reference",
       R"({"type":"records","handles":[],"field_refs":[{"kind":"property","name":"a","x":1}]})",
       "unknown field `x`, expected `name`"},
      {"load-nodes", R"({"type":"load-nodes","handles":[["g",4]]})",
       visual::LoadNodesRequest{{node(4)}}},
      {"load-nodes without handles", R"({"type":"load-nodes"})", "missing field `handles`"},
      {"load-nodes a bad handle", R"({"type":"load-nodes","handles":[["g",7,8]]})",
       "invalid length 3, expected 2 elements in sequence"},
      {"load-entities, both empty", R"({"type":"load-entities","nodes":[],"relationships":[]})",
       visual::LoadEntitiesRequest{}},
      {"load-entities with a relation",
       R"({"type":"load-entities","nodes":[["g",1]],"relationships":[["g",9,["g",1],["g",2]]]})",
       visual::LoadEntitiesRequest{{node(1)}, {visual::RelationHandle{"g", 9, node(1), node(2)}}}},
      {"load-entities without relationships", R"({"type":"load-entities","nodes":[]})",
       "missing field `relationships`"},
      {"load-entities without either", R"({"type":"load-entities"})", "missing field `nodes`"},
      {"field-detail with handle and field",
       R"({"type":"field-detail","handle":["g",1],"field":"f"})",
       made<visual::FieldDetailRequest>([&](auto& r) {
         r.handle = node(1);
         r.field = "f";
       })},
      {"field-detail with every key",
       R"({"type":"field-detail","handle":["g",1],"field":"f","path":[{"kind":"index","index":2},)"
       R"({"kind":"key","key":"k"}],"offset":5,"limit":6})",
       made<visual::FieldDetailRequest>([&](auto& r) {
         r.handle = node(1);
         r.field = "f";
         // Segments keep the order of the text, index 2 first and then key "k", because a path is
         // followed step by step.
         r.path = {visual::FieldPathSegment::index(2), visual::FieldPathSegment::key("k")};
         r.offset = 5;
         r.limit = 6;
       })},
      {"field-detail limit null is none",
       R"({"type":"field-detail","handle":["g",1],"field":"f","limit":null})",
       made<visual::FieldDetailRequest>([&](auto& r) {
         // The limit is left untouched here: null in the frame must give the same body as leaving
         // the key out.
         r.handle = node(1);
         r.field = "f";
       })},
      {"field-detail path null is refused",
       R"({"type":"field-detail","handle":["g",1],"field":"f","path":null})",
       "invalid type: null, expected a sequence"},
      {"field-detail without handle and field", R"({"type":"field-detail"})",
       "missing field `handle`"},
      {"field-detail with a handle only", R"({"type":"field-detail","handle":["g",1]})",
       "missing field `field`"},
      {"browse-type", R"({"type":"browse-type","node_type":"Person","limit":null})",
       made<visual::BrowseTypeRequest>([&](auto& r) { r.node_type = "Person"; })},
      {"browse-type with a limit", R"({"type":"browse-type","node_type":"Person","limit":3})",
       made<visual::BrowseTypeRequest>([&](auto& r) {
         r.node_type = "Person";
         r.limit = 3;
       })},
      {"browse-type without node_type", R"({"type":"browse-type"})", "missing field `node_type`"},
      {"property-stats", R"({"type":"property-stats","node_type":"Person"})",
       visual::PropertyStatsRequest{"Person"}},
      {"property-stats without node_type", R"({"type":"property-stats"})",
       "missing field `node_type`"},
  };
  run_cases(cases);
}

TEST(RequestBodies, ViewChanges) {
  using visual::HighlightConcept;
  // The frame gives just an id and a predicate for this filter, so the true between them is the
  // default the reader has to fill in.
  const visual::SubsetFilter isolated{"f1", true, {visual::SubsetPredicate::HideIsolated{}}};
  // Leaving out slots gives an empty list for focus and highlight, while null in its place is
  // refused. For caption_by, seed_slot and calculation_id null is the same as absence. Enumerated
  // values such as mode, kernel and concept have defaults but do not take null. The calculation
  // kind accepts {"degree":{}}, an empty object under the name, as it is read from parsed content.
  const Case cases[] = {
      {"calculate", R"({"type":"calculate","kind":"weak-components","calculation_id":null})",
       visual::CalculateRequest{visual::CalculationKind::WeakComponents, std::nullopt}},
      {"calculate again", R"({"type":"calculate","kind":{"degree":{}},"calculation_id":"c1"})",
       visual::CalculateRequest{visual::CalculationKind::Degree, "c1"}},
      {"calculate without kind", R"({"type":"calculate"})", "missing field `kind`"},
      {"subset with an empty list", R"({"type":"subset","predicates":[]})",
       visual::SubsetRequest{}},
      {"subset with a filter",
       R"({"type":"subset","predicates":[{"id":"f1","predicate":{"kind":"hide-isolated"}}]})",
       visual::SubsetRequest{{isolated}}},
      {"subset without predicates", R"({"type":"subset"})", "missing field `predicates`"},
      {"subset predicates null", R"({"type":"subset","predicates":null})",
       "invalid type: null, expected a sequence"},
      {"caption absent", R"({"type":"caption"})", visual::CaptionRequest{}},
      {"caption null", R"({"type":"caption","caption_by":null})", visual::CaptionRequest{}},
      {"caption a name", R"({"type":"caption","caption_by":"name"})",
       visual::CaptionRequest{"name"}},
      {"caption a number", R"({"type":"caption","caption_by":5})",
       "invalid type: integer `5`, expected a string"},
      {"focus {}", R"({"type":"focus"})", visual::FocusRequest{}},
      {"focus slots", R"({"type":"focus","slots":[3,1]})", visual::FocusRequest{{3, 1}}},
      {"focus slots null", R"({"type":"focus","slots":null})",
       "invalid type: null, expected a sequence"},
      {"focus a slot too large", R"({"type":"focus","slots":[4294967296]})",
       "invalid value: integer `4294967296`, expected u32"},
      {"highlight {}", R"({"type":"highlight"})", visual::HighlightRequest{}},
      {"highlight selected", R"({"type":"highlight","slots":[2],"concept":"selected"})",
       visual::HighlightRequest{{2}, HighlightConcept::Selected}},
      {"highlight slots null", R"({"type":"highlight","slots":null})",
       "invalid type: null, expected a sequence"},
      {"highlight concept null", R"({"type":"highlight","concept":null})",
       "invalid type: null, expected string or map"},
      {"search with mode omitted", R"({"type":"search","query":"al"})",
       made<visual::SearchRequest>([&](auto& r) { r.query = "al"; })},
      {"search with every key",
       R"({"type":"search","query":"al","node_type":"P","property":"name","mode":"starts-with","limit":9})",
       made<visual::SearchRequest>([&](auto& r) {
         r.query = "al";
         r.node_type = "P";
         r.property = "name";
         r.mode = visual::SearchMode::StartsWith;
         r.limit = 9;
       })},
      {"search mode null", R"({"type":"search","query":"al","mode":null})",
       "invalid type: null, expected string or map"},
      {"search without query", R"({"type":"search","node_type":"P"})", "missing field `query`"},
      {"layout {}", R"({"type":"layout"})", visual::LayoutRequest{}},
      {"layout radial on a seed", R"({"type":"layout","kernel":"radial","seed_slot":4})",
       visual::LayoutRequest{visual::LayoutKernel::Radial, 4}},
      {"layout seed null", R"({"type":"layout","seed_slot":null})", visual::LayoutRequest{}},
      {"layout kernel null", R"({"type":"layout","kernel":null})",
       "invalid type: null, expected string or map"},
  };
  run_cases(cases);
}

TEST(RequestBodies, Cypher) {
  // Expected parameters for a frame whose params hold "a" twice, first 1 and then 2. Inside params
  // the later value wins, so "a" is 2 here, whereas repeating one of the body's own keys, such as
  // query, is refused.
  json::Object params;
  params.insert("a", json::Value(json::Number::from_u64(2)));
  params.insert("b", json::Value(json::Array{json::Value(nullptr)}));
  // The params value has to be an object, so both null and [] are refused. Null is accepted for
  // the limit but not for as_graph, which must be a boolean when present.
  const Case cases[] = {
      {"query only", R"({"type":"cypher","query":"MATCH (n) RETURN n"})",
       made<visual::CypherRequest>([&](auto& r) { r.query = "MATCH (n) RETURN n"; })},
      {"every key",
       R"({"type":"cypher","query":"q","params":{"a":1,"b":[null],"a":2},)"
       R"("limit":5,"as_graph":true})",
       made<visual::CypherRequest>([&](auto& r) {
         r.query = "q";
         r.params = params;
         r.limit = 5;
         r.as_graph = true;
       })},
      {"limit null", R"({"type":"cypher","query":"q","limit":null})",
       made<visual::CypherRequest>([&](auto& r) { r.query = "q"; })},
      {"limit negative", R"({"type":"cypher","query":"q","limit":-1})",
       "invalid value: integer `-1`, expected u32"},
      {"limit fractional", R"({"type":"cypher","query":"q","limit":2.5})",
       "invalid type: floating point `2.5`, expected u32"},
      {"as_graph null", R"({"type":"cypher","query":"q","as_graph":null})",
       "invalid type: null, expected a boolean"},
      {"params null", R"({"type":"cypher","query":"q","params":null})",
       "invalid type: null, expected a map"},
      {"params an array", R"({"type":"cypher","query":"q","params":[]})",
       "invalid type: sequence, expected a map"},
      {"query not a string", R"({"type":"cypher","query":1})",
       "invalid type: integer `1`, expected a string"},
      {"no query", R"({"type":"cypher","params":{}})", "missing field `query`"},
      {"query twice", R"({"type":"cypher","query":"a","query":"a"})", "duplicate field `query`"},
  };
  run_cases(cases);
}

// Reads the body without a frame around it, which makes the array form reachable: there is no tag
// to supply, and the elements stand for query, params, limit and as_graph in that order.
TEST(RequestBodies, CypherFromNestedContent) {
  // A short array leaves the missing tail at its defaults, so ["q"] is enough, but an empty one
  // lacks even the query and five elements are one too many. In the full array the {} equals the
  // default parameters, which is why the expected body does not set them.
  const reader_cases::ReaderCase<visual::CypherRequest> cases[] = {
      {"array with the query only", R"(["q"])",
       made<visual::CypherRequest>([&](auto& r) { r.query = "q"; })},
      {"full array", R"(["q",{},3,true])", made<visual::CypherRequest>([&](auto& r) {
         r.query = "q";
         r.limit = 3;
         r.as_graph = true;
       })},
      {"empty array", "[]", "invalid length 0, expected struct CypherRequest with 4 elements"},
      {"five elements", R"(["q",{},null,false,1])",
       "invalid length 5, expected 4 elements in sequence"},
      {"a string", R"("q")", "invalid type: string \"q\", expected struct CypherRequest"},
      {"request_id beside the keys is dropped", R"({"query":"q","request_id":"r"})",
       made<visual::CypherRequest>([&](auto& r) { r.query = "q"; })},
  };
  // The shared helper works on text, so the lambda adapts it by parsing first and then calling the
  // content reader.
  reader_cases::expect_reader_cases<visual::CypherRequest>(
      cases, [](std::string_view text) -> json::DecodeResult<visual::CypherRequest> {
        auto content = json::parse_content(text);
        // A parse error is passed on as the reader's own result, so a malformed row is reported
        // through the same comparison as a refusal.
        if (!content) return std::unexpected(std::move(content).error());
        return deserialize_cypher_request_from_content(*content);
      });
}

// A matcher returns the key's place in the body's key order, counted from zero, and for an unknown
// key the number of known keys. Inserting or reordering keys shifts these numbers, so whatever
// branches on them has to change together with the matcher.
TEST(RequestBodies, KeyIdentifiersFollowKeyOrder) {
  EXPECT_EQ(expand_request_field_from_content(json::Content("slot")), 0u);
  EXPECT_EQ(expand_request_field_from_content(json::Content("limit")), 3u);
  // Matching is case-sensitive, so "Slot" is unknown. It gets 4, one past limit, and is not an
  // error.
  EXPECT_EQ(expand_request_field_from_content(json::Content("Slot")), 4u);
  // Even content that is not a string counts as an unknown key here instead of being refused.
  EXPECT_EQ(expand_request_field_from_content(json::Content(nullptr)), 4u);
  EXPECT_EQ(visit_expand_request_field_str("direction"), 2u);
  EXPECT_EQ(visit_expand_request_field("direction"), 2u);
  EXPECT_EQ(records_request_field_from_content(json::Content("limit")), 4u);
  EXPECT_EQ(visit_records_request_field("field_refs"), 2u);
  // The tag is not one of the body's own keys, so "type" gets the number for unknown ones, 5, just
  // after limit at 4.
  EXPECT_EQ(visit_records_request_field_bytes("type"), 5u);
  EXPECT_EQ(cypher_request_field_from_content(json::Content("as_graph")), 3u);
  // The same unknown number is what lets a request_id beside the Cypher keys be dropped in the
  // test above.
  EXPECT_EQ(visit_cypher_request_field_bytes("request_id"), 4u);
  EXPECT_EQ(visit_search_request_field("mode"), 3u);
  EXPECT_EQ(visit_search_request_field_bytes("limit"), 4u);
  EXPECT_EQ(visit_field_detail_request_field("offset"), 3u);
  // "x" is unknown to field-detail, whose five keys run from handle at 0 to limit at 4.
  EXPECT_EQ(visit_field_detail_request_field_bytes("x"), 5u);
  EXPECT_EQ(visit_style_request_field_bytes("presentation"), 1u);
  EXPECT_EQ(visit_calculate_request_field_bytes("calculation_id"), 1u);
  EXPECT_EQ(visit_load_entities_request_field_bytes("relationships"), 1u);
  EXPECT_EQ(calculate_request_field_from_content(json::Content("kind")), 0u);
  EXPECT_EQ(load_entities_request_field_from_content(json::Content("nodes")), 0u);
  EXPECT_EQ(field_detail_request_field_from_content(json::Content("path")), 2u);
  EXPECT_EQ(subset_request_field_from_content(json::Content("predicates")), 0u);
  EXPECT_EQ(caption_request_field_from_content(json::Content("caption_by")), 0u);
  // The equal numbers here and in the next line mean different things: focus knows slots alone, so
  // 1 marks concept as unknown, while for highlight concept is the second key and 1 is its own
  // number.
  EXPECT_EQ(focus_request_field_from_content(json::Content("concept")), 1u);
  EXPECT_EQ(highlight_request_field_from_content(json::Content("concept")), 1u);
  EXPECT_EQ(browse_type_request_field_from_content(json::Content("limit")), 1u);
  EXPECT_EQ(load_nodes_request_field_from_content(json::Content("handles")), 0u);
  EXPECT_EQ(slot_request_field_from_content(json::Content("slot")), 0u);
  EXPECT_EQ(search_request_field_from_content(json::Content("property")), 2u);
  EXPECT_EQ(property_stats_request_field_from_content(json::Content("node_type")), 0u);
  // With kernel at 0, the seed comes second; its number is independent of the order in which a
  // frame lists the two.
  EXPECT_EQ(layout_request_field_from_content(json::Content("seed_slot")), 1u);
}

}  // namespace
}  // namespace request_bodies_tests
}  // namespace tarnel::server
