// The view-state body (field order, straight into the response) and the agent tool's tree of the
// same state (sorted keys, "connected_viewers", widened floats).
#include "visual-cli/api/view_state_body.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"
#include "tests/visual-core/protocol/wire_text_cases.h"
#include "visual-cli/api/body_fields.h"

namespace tarnel::server {
namespace view_state_body_tests {
namespace {

using visual::ViewStateReport;

// The keys of an object's top level in written order (a parsed tree would sort them).
std::vector<std::string> top_level_keys(const std::string& text) {
  // A small scanner rather than a parser. It tracks nesting depth and whether it is inside a
  // string, so braces and brackets within strings do not change the depth. It expects compact,
  // well-formed JSON.
  std::vector<std::string> keys;
  int depth = 0;
  bool in_string = false;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Takes the character after a backslash as it stands, so an escaped quote does not end the
        // string. Escapes are not decoded.
        current += text[++i];
      } else if (c == '"') {
        in_string = false;
        // A string is a key only if a colon follows it directly, so a space before the colon would
        // hide it. In {"a":{"b":"c"}} only a is kept: b is at depth 2, and c has no colon after
        // it.
        if (depth == 1 && i + 1 < text.size() && text[i + 1] == ':') keys.push_back(current);
      } else {
        current += c;
      }
    } else if (c == '"') {
      in_string = true;
      current.clear();
    } else if (c == '{' || c == '[') {
      // Arrays count as a level too, so the members of an object inside a top-level array sit at
      // depth 3.
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return keys;
}

// Runs the streaming writer into a string, which keeps the written key order for the tests to
// inspect.
std::string body_of(const ViewStateReport& report) {
  return json::write_compact(
      [&](json::JsonWriter& w) { return write_view_state_json_response(w, report); });
}

// The shared starting report: two types, nothing on screen, no last slice and no caption. Tests
// change single members of their own copy, and the expected fragments below repeat these values,
// so a change here must be made there too.
ViewStateReport fresh_report() {
  ViewStateReport report;
  report.stamp = visual::RevisionStamp{"g", "0"};
  report.subset_revision = "0";
  report.topology_revision = "0";
  report.graph = "demo";
  report.tier = visual::DetailTier::Compact;
  report.slot_count = 2;
  report.live_count = 2;
  report.link_count = 1;
  report.types = {visual::ViewStateType{0, "Person", 3, {"ts", "geo"}, false, 0},
                  visual::ViewStateType{1, "Place", 1, {}, true, 0}};
  // Five billion seconds does not fit in 32 bits, so the report starts with a saturated time-out
  // of 4294967295.
  report.bounds = visual::response_bounds_for(5'000'000'000);
  report.layout_kernel = visual::LayoutKernel::Simulation;
  // Derived from the kernel set just above, so the kernel has to be assigned first.
  report.geometry_caveat = std::string(visual::geometry_caveat_for(report.layout_kernel));
  // The float nearest to 0.1 is not exactly 0.1. It tells the two outputs apart: the body prints
  // 0.1, the tool's tree 0.10000000149011612.
  report.presentation.edge_opacity = 0.1f;
  return report;
}

// Comparing the whole key list catches a missing key, an extra one and a changed order alike.
// Unset members are written as null or an empty array, not left out.
TEST(ViewStateBody, FreshSessionWritesEveryKeyInFieldOrder) {
  const std::string body = body_of(fresh_report());
  EXPECT_EQ(top_level_keys(body), (std::vector<std::string>{"stamp",
                                                            "appearance",
                                                            "calculations",
                                                            "caption_by",
                                                            "presentation",
                                                            "subset",
                                                            "subset_revision",
                                                            "topology_revision",
                                                            "protocol_version",
                                                            "graph",
                                                            "tier",
                                                            "slot_count",
                                                            "live_count",
                                                            "tombstone_count",
                                                            "link_count",
                                                            "types",
                                                            "instances_by_type",
                                                            "last_slice",
                                                            "bounds",
                                                            "layout_kernel",
                                                            "geometry_caveat"}));
  struct Case {
    std::string name;
    std::string fragment;
  };
  // Most fragments span several members with their commas, so they fix the order and adjacency of
  // the members as well as the values.
  const std::vector<Case> cases = {
      {"no calculations", R"("calculations":[],"caption_by":null,)"},
      {"revisions are strings", R"("subset_revision":"0","topology_revision":"0",)"},
      {"counts", R"("protocol_version":10,"graph":"demo","tier":"compact","slot_count":2,)"
                 R"("live_count":2,"tombstone_count":0,"link_count":1,)"},
      {"types without instances",
       R"("types":[{"slot":0,"name":"Person","count":3,"capabilities":["ts","geo"],)"
       R"("supporting":false,"instances_on_screen":0},{"slot":1,"name":"Place","count":1,)"
       R"("capabilities":[],"supporting":true,"instances_on_screen":0}],"instances_by_type":[],)"},
      {"no last slice, bounds saturated",
       R"("last_slice":null,"bounds":{"max_expansion_nodes":5000,"max_query_rows":5000,)"
       R"("query_timeout_secs":4294967295},"layout_kernel":"simulation",)"},
      {"f32 in its own digits", R"("edge_opacity":0.1,)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(body.find(c.fragment), std::string::npos) << body;
  }
  // The caveat must be the last member, with only the closing brace after it. It is joined in
  // without escaping, so this match holds only while the caveat has no character that JSON
  // escapes.
  EXPECT_TRUE(
      body.ends_with(",\"geometry_caveat\":\"" + std::string(visual::kLiveLayoutCaveat) + "\"}"));
}

// The two row limits stay at 5000 whatever the time-out. 4294967295 is the largest 32-bit value
// and passes unchanged; 5000000000 is held at that limit, where plain truncation would give
// 705032704.
TEST(ViewStateBody, BoundsSaturateTheTimeOut) {
  EXPECT_EQ(visual::response_bounds_for(30), (visual::ResponseBounds{5000, 5000, 30}));
  EXPECT_EQ(visual::response_bounds_for(4'294'967'295),
            (visual::ResponseBounds{5000, 5000, 4'294'967'295}));
  EXPECT_EQ(visual::response_bounds_for(5'000'000'000),
            (visual::ResponseBounds{5000, 5000, 4'294'967'295}));
}

TEST(ViewStateBody, CaveatFollowsTheLayoutKernel) {
  // The lengths, counted in bytes, pin both texts: an edit that changes the length of either one
  // fails here until the number is updated.
  EXPECT_EQ(visual::kStaticLayoutCaveat.size(), 573u);
  EXPECT_EQ(visual::kLiveLayoutCaveat.size(), 435u);
  struct Case {
    std::string name;
    visual::LayoutKernel kernel;
    std::string_view expected;
  };
  // Simulation and Auto take the live caveat; the other four kernels listed take the static one.
  const std::vector<Case> cases = {
      {"simulation", visual::LayoutKernel::Simulation, visual::kLiveLayoutCaveat},
      {"auto", visual::LayoutKernel::Auto, visual::kLiveLayoutCaveat},
      {"radial", visual::LayoutKernel::Radial, visual::kStaticLayoutCaveat},
      {"islands", visual::LayoutKernel::Islands, visual::kStaticLayoutCaveat},
      {"force", visual::LayoutKernel::Force, visual::kStaticLayoutCaveat},
      {"geo", visual::LayoutKernel::Geo, visual::kStaticLayoutCaveat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewStateReport report = fresh_report();
    report.layout_kernel = c.kernel;
    // The caveat is a stored member of the report, so changing the kernel does not update it. Both
    // are set together here, as in the starting report.
    report.geometry_caveat = std::string(visual::geometry_caveat_for(c.kernel));
    EXPECT_EQ(report.geometry_caveat, c.expected);
    const json::Value tree = serialize_view_state_to_value(report, 0);
    EXPECT_EQ(tree.as_object().find("geometry_caveat")->as_string(), c.expected);
  }
}

// Each entry is written as a two-element array of name and count, not as an object member, so the
// list's order survives readers that sort keys.
TEST(ViewStateBody, InstancePairsKeepTheReportsOrder) {
  ViewStateReport report = fresh_report();
  report.types[0].instances_on_screen = 2;
  report.types[1].instances_on_screen = 2;
  report.instances_by_type = {{"Person", 2}, {"Place", 2}};
  const std::string body = body_of(report);
  EXPECT_NE(body.find(R"("instances_by_type":[["Person",2],["Place",2]])"), std::string::npos)
      << body;
}

TEST(ViewStateBody, ToolTreeIsTheBodySortedWithConnectedViewers) {
  ViewStateReport report = fresh_report();
  report.caption_by = "name";
  // Fills members that are null or empty in the starting report, so the comparison of the two
  // outputs also covers their filled forms.
  report.last_slice = visual::LastSlice{
      visual::MutationKind::Expand, {1, 2, true}, {0, 0, false}, std::string("cut")};
  report.instances_by_type = {{"Person", 1}};
  const std::string text = view_state_tool_text(report, 0);
  // These are the body's 21 keys in sorted order plus connected_viewers, 22 in all.
  EXPECT_EQ(top_level_keys(text), (std::vector<std::string>{"appearance",
                                                            "bounds",
                                                            "calculations",
                                                            "caption_by",
                                                            "connected_viewers",
                                                            "geometry_caveat",
                                                            "graph",
                                                            "instances_by_type",
                                                            "last_slice",
                                                            "layout_kernel",
                                                            "link_count",
                                                            "live_count",
                                                            "presentation",
                                                            "protocol_version",
                                                            "slot_count",
                                                            "stamp",
                                                            "subset",
                                                            "subset_revision",
                                                            "tier",
                                                            "tombstone_count",
                                                            "topology_revision",
                                                            "types"}));
  EXPECT_NE(text.find(R"("connected_viewers":0,)"), std::string::npos);
  // Sorting applies to nested objects too: capabilities comes first here, while the body begins
  // each type with slot.
  EXPECT_NE(text.find(R"({"capabilities":["ts","geo"],"count":3,"instances_on_screen":0,)"
                      R"("name":"Person","slot":0,"supporting":false})"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("edge_opacity":0.10000000149011612)"), std::string::npos) << text;

  auto tool = json::parse_value(text);
  ASSERT_TRUE(tool.has_value());
  // The extra key must be present and is removed before comparing, since the body has no such
  // member.
  ASSERT_TRUE(tool->as_object().erase("connected_viewers"));
  auto body = json::parse_value(body_of(report));
  ASSERT_TRUE(body.has_value());
  // Both sides go through the same narrowing because the float members differ once parsed as
  // doubles: 0.1 from the body and 0.10000000149011612 from the tool.
  EXPECT_EQ(visual::wire_text_cases::narrowed(*tool), visual::wire_text_cases::narrowed(*body));

  // The viewer count comes from the argument, not from the report: the same report gave 0 above
  // and gives 3 here.
  const json::Value watched = serialize_view_state_to_value(report, 3);
  EXPECT_EQ(watched.as_object().find("connected_viewers")->as_number().u64(), 3u);
}

// Each helper adds its entry to an object owned by the caller. The entries go in with tier first,
// yet the text starts with bounds, because the tree writes its keys sorted.
TEST(ViewStateBody, TreeTwinsAddTheSameEntries) {
  const ViewStateReport report = fresh_report();
  json::Object object;
  // The helpers take bare values, so this tier and the caveat below need not match the report,
  // whose tier is Compact.
  serialize_detail_tier_field_to_value(object, visual::DetailTier::TopTypes);
  serialize_bounds_field_to_value(object, report.bounds);
  serialize_geometry_caveat_field_to_value(object, "c");
  serialize_instances_by_type_field_to_value(object, report.instances_by_type);
  // The types helper returns an array and leaves the key to the caller, unlike the field helpers
  // above.
  object.insert("types", serialize_meta_graph_types_to_value(report.types));
  EXPECT_EQ(json::to_json_text(json::Value(std::move(object))),
            R"({"bounds":{"max_expansion_nodes":5000,"max_query_rows":5000,)"
            R"("query_timeout_secs":4294967295},"geometry_caveat":"c","instances_by_type":[],)"
            R"("tier":"top-types","types":[{"capabilities":["ts","geo"],"count":3,)"
            R"("instances_on_screen":0,"name":"Person","slot":0,"supporting":false},)"
            R"({"capabilities":[],"count":1,"instances_on_screen":0,"name":"Place","slot":1,)"
            R"("supporting":true}]})");
}

}  // namespace
}  // namespace view_state_body_tests
}  // namespace tarnel::server
