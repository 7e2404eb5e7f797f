// The reply bodies written as text straight from their records equal, byte for byte, the text of
// the value trees they were written from before: for every reply of a sequence of requests on the
// small fixture graph, and for the key sorting on its own against the tree read from the same text.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/text_source.h"
#include "engine/base/json/value_tree.h"
#include "engine/base/json/value_tree_encoder.h"
#include "engine/base/json/writer.h"
#include "tests/visual-cli/dispatch/dispatch_fixture.h"
#include "visual-cli/api/api_reply.h"
#include "visual-cli/api/api_submit.h"
#include "visual-cli/api/sorted_json_text.h"
#include "visual-cli/ws/shared_request.h"

namespace tarnel::server {
namespace api_reply_text_test {
namespace {

using namespace dispatch_fixture;

// Joins several lambdas into one callable by inheriting from each and bringing in all their call
// operators, so that std::visit picks one by ordinary overload resolution.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The text of the tree a text reads back as: keys sorted the way the value tree sorts them.
std::string tree_text(std::string_view text) {
  json::TextSource source(text, std::numeric_limits<std::size_t>::max());
  // Reading the text into a value tree and writing it back gives the expected form, so key order
  // and repeated keys are settled by the tree and not by a second set of rules in the test.
  auto tree = json::decode<json::Value>(source);
  // An ASSERT cannot be used in a function that returns a value. A text that does not parse is
  // reported here, and the empty string returned below then differs from the sorted text too.
  EXPECT_TRUE(tree.has_value()) << text;
  return tree ? json::to_json_text(*tree) : std::string();
}

// The function under test appends to its output, so each call starts from a fresh string.
std::string sorted(std::string_view text) {
  std::string out;
  append_sorted_json(out, text);
  return out;
}

TEST(SortedJsonText, EqualsTheTreeTextOfTheSameText) {
  // The rows cover empty containers, nesting, keys already in order, repeated keys (side by side
  // and apart), escaped keys and keys with multi-byte characters. One row puts commas, brackets,
  // braces and an escaped quote inside strings, where they must not be taken for structure. The
  // last row holds the largest unsigned and the smallest signed 64-bit integers and a negative
  // zero, whose texts must match the tree's.
  const std::vector<std::string_view> cases = {
      R"({})",
      R"([])",
      R"({"b":1,"a":2})",
      R"({"b":{"z":[1,{"y":null,"x":true}],"a":"s"},"a":[[],{}]})",
      R"({"a":1,"a":2,"b":3,"a":4})",
      R"({"a":{"b":1,"c":{"d":[{"e":1,"f":2}]}},"b":2})",
      R"({"a":1,"b":2,"b":3})",
      R"({"a":{"y":1,"x":2},"b":{"c":[{"f":1,"e":2}],"d":{}}})",
      R"({"\u0001b":1,"\u0001a":2,"a\"b":3,"a":4,"a\\":5})",
      R"({"é":1,"z":2,"ä":3,"\u001f":4})",
      R"([{"k":"v,}]","j":"\"}"},-1.5,0.10000000149011612,null,"x"])",
      R"({"n":-0.0,"m":1e+300,"l":18446744073709551615,"k":-9223372036854775808})",
  };
  for (const std::string_view text : cases) {
    EXPECT_EQ(sorted(text), tree_text(text)) << text;
  }
}

// Requests as a browser sends them, covering each reply family that `/api/` answers from a
// dispatch: shared snapshots, graph slices, a layout and the read records.
const std::vector<std::string_view> kSteps = {
    R"({"type":"browse-type","node_type":"Person","request_id":"b1"})",
    R"({"type":"expand","slot":2,"request_id":"e1"})",
    R"({"type":"load-nodes","handles":[{"generation":"<generation>","node_id":0}]})",
    R"({"type":"presentation","label_density":0.25,"request_id":"p1"})",
    R"({"type":"caption","caption_by":"name"})",
    R"({"type":"calculate","kind":"degree"})",
    R"({"type":"subset","predicates":[{"id":"f1","enabled":true,"predicate":{"kind":"type","node_types":["Person"]}}]})",
    R"({"type":"style","appearance":{"color_by":"type"}})",
    R"({"type":"layout","kernel":"radial","seed_slot":2,"request_id":"l1"})",
    R"({"type":"collapse","slot":2,"request_id":"c1"})",
    R"({"type":"cypher","query":"MATCH (p:Person)-[r:WORKS_AT]->(c) RETURN p, r, c","as_graph":true})",
    R"({"type":"cypher","query":"MATCH (p:Person) RETURN p.name, p"})",
    R"({"type":"search","query":"o","request_id":"s1"})",
    R"({"type":"subset","predicates":[]})",
    R"({"type":"reset","request_id":"r\"1"})",
    R"({"type":"browse-type","node_type":"City"})",
};

// Replaces each occurrence from left to right. The search resumes after the inserted text, so a
// replacement that contains the searched text is not replaced again. The searched text must not be
// empty, since an empty one matches at every position and the loop would not end.
std::string replaced_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The body as the value tree wrote it, and which family it belongs to.
struct TreeReply {
  // One of snapshot, slice, layout or record; the sequence test uses it to check that each was
  // reached.
  std::string family;
  // Empty only when a snapshot reply comes without its publication, in which case there are no
  // points and links to build a tree from.
  std::optional<json::Value> body;
};

// Picks the tree builder by the type held in the reply. It is the reference side of the
// comparison, so it has to read the same source data as the text writer: for a snapshot this is
// the outcome's publication, not the metadata in the reply itself.
TreeReply tree_reply(const DispatchOutcome& outcome) {
  return std::visit(Overloaded{
                        [&](const visual::SharedSnapshotMeta&) -> TreeReply {
                          if (!outcome.publication) return {"snapshot", std::nullopt};
                          const visual::SharedPublication& p = *outcome.publication;
                          return {"snapshot", api_shared_snapshot_body(p.meta, p.points, p.links)};
                        },
                        [&](const visual::ReplacedViewOutcome& replaced) -> TreeReply {
                          // The publication on the outcome takes precedence over the one inside
                          // the replaced view, which serves only when the outcome has none.
                          const visual::SharedPublication& p =
                              outcome.publication ? *outcome.publication : replaced.publication;
                          return {"snapshot", api_shared_snapshot_body(p.meta, p.points, p.links)};
                        },
                        [](const visual::SliceOutcome& slice) -> TreeReply {
                          return {"slice",
                                  api_graph_slice_body(slice.slice.slice, slice.slice.compaction,
                                                       slice.slice.points, slice.slice.links)};
                        },
                        [](const visual::ServerLayout& layout) -> TreeReply {
                          return {"layout", api_layout_body(layout.meta, layout.points)};
                        },
                        [](const auto& record) -> TreeReply {
                          // Takes every alternative not named above, because a non-template
                          // overload wins over this generic one when both match equally. A new
                          // reply type also lands here and compiles only if api_reply_body accepts
                          // it; one that carries points or links needs its own branch above.
                          return {"record", api_reply_body(record)};
                        },
                    },
                    outcome.reply.value);
}

TEST(ApiReplyText, EveryReplyOfASequenceEqualsItsTreeText) {
  // All the steps run in order against this one state, so a later step works on the view the
  // earlier ones left. Moving or removing a step can change what the slots in later requests refer
  // to.
  const AppState state = small_state();
  // The handle in the load-nodes step has to name the generation of this session, which is known
  // only at run time, so it is put into the request text just before parsing.
  const std::string generation = state.session->generation();
  std::vector<std::string> families;
  for (const std::string_view step : kSteps) {
    auto request =
        deserialize_shared_request(replaced_all(std::string(step), "<generation>", generation));
    ASSERT_TRUE(request.has_value()) << step;
    // The request and its options are moved out here; after this only the outcome is read.
    const auto outcome =
        dispatch_wait(state, std::move(request->request), std::move(request->options));
    ASSERT_TRUE(outcome.has_value()) << step << ": " << error_text(outcome);
    TreeReply tree = tree_reply(*outcome);
    // Stops on a snapshot reply without a publication, before the missing body would be
    // dereferenced.
    ASSERT_TRUE(tree.body.has_value()) << step;
    // This is a view into the outcome's own string, so the outcome must stay alive and unchanged
    // until both bodies are built.
    const std::optional<std::string_view> request_id =
        outcome->request_id ? std::optional<std::string_view>(*outcome->request_id) : std::nullopt;
    // Only the body is moved out of the tree reply; its family is still read at the end of the
    // loop.
    const std::string expected = json::to_json_text(
        api_reply_with_envelope(std::move(*tree.body), outcome->stamp, request_id));
    const HttpResponse response = api_request_reply(*outcome);
    EXPECT_EQ(response.status, 200u) << step;
    // Compared as a boolean so that a failure prints the first 600 bytes of each body and not two
    // complete ones.
    EXPECT_TRUE(response.body == expected) << step << "\n  text " << response.body.substr(0, 600)
                                           << "\n  tree " << expected.substr(0, 600);
    families.push_back(tree.family);
  }
  // Without this check, a change to the steps could leave a family untested while the comparisons
  // above still passed.
  for (const std::string_view family : {"snapshot", "slice", "layout", "record"}) {
    EXPECT_NE(std::find(families.begin(), families.end(), family), families.end()) << family;
  }
}

TEST(ApiReplyText, ASliceReplyEqualsItsTreeTextWhenItsEdgesRepeatOrChange) {
  // The sorted edge text is kept between replies; relationship names that hold control bytes
  // (escaped by the writer) and one that reads like the reply's own marks must not disturb the
  // body.
  const std::vector<visual::ViewEdge> first = {visual::ViewEdge{4, 0, 1, "R", false},
                                               visual::ViewEdge{std::nullopt, 1, 2,
                                                                "\x01"
                                                                "edges",
                                                                true}};
  std::vector<visual::ViewEdge> second = first;
  // Here the control byte stands between real quotes, which makes the name look like a quoted key.
  // The literal needs no split, as p is not a hex digit.
  second[1].name = "\"\x01points\"";
  const std::vector<visual::ViewEdge> none;
  // Reply 1 repeats the edges of reply 0, reply 2 renames one, reply 3 returns to the first list,
  // reply 4 has none, and reply 5 goes back to the renamed list. A kept text that is reused when
  // it should not be shows up as a difference from the tree.
  const std::vector<const std::vector<visual::ViewEdge>*> asked = {&first, &first, &second,
                                                                   &first, &none,  &second};
  const std::vector<float> points = {0.1f, -2.5f, 3.0f, 1e-7f};
  const std::vector<float> links = {0.0f, 1.0f, 2.0f, 3.0f};
  // Kept position texts too: the positions repeat, change by one value, and come back.
  const std::vector<float> moved = {0.0f, 1.0f, 2.0f, 3.5f};
  // The link positions change only in reply 3, where the last value is 3.5 and not 3.0, and return
  // to the first ones in reply 4. In that reply the edges are those of reply 1, so edges and
  // positions do not change in step.
  for (std::size_t i = 0; i < asked.size(); ++i) {
    SCOPED_TRACE(i);
    visual::GraphSliceMeta meta;
    meta.first_slot = 2;
    meta.edges = *asked[i];
    std::optional<visual::Compaction> compaction;
    // Compaction, stamp and request id vary with the index while the arrays repeat: reply 1 has a
    // compaction and a stamp but no id, reply 2 a stamp and an id but no compaction, and reply 3 a
    // compaction only.
    if (i % 2 == 1) compaction = visual::Compaction{};
    const std::optional<visual::RevisionStamp> stamp =
        i % 3 == 0 ? std::optional<visual::RevisionStamp>() : visual::RevisionStamp{"g1", "5"};
    const std::optional<std::string_view> request_id =
        i % 2 == 0 ? std::optional<std::string_view>("r-\x01links") : std::nullopt;
    const std::string expected = json::to_json_text(api_reply_with_envelope(
        api_graph_slice_body(meta, compaction, points, i == 3 ? moved : links), stamp, request_id));
    EXPECT_EQ(
        api_graph_slice_text(meta, compaction, points, i == 3 ? moved : links, stamp, request_id),
        expected);
  }
}

// Derives the ids from the slot, so slot 0 gives node id 10 and key k0, and slot 1 gives node id
// 11 and key k1. The handles in the visible lists below use the same numbers.
visual::SliceNode reply_text_node(std::uint32_t slot, std::string title) {
  visual::SliceNode node;
  node.handle = visual::NodeHandle{"g1", slot + 10};
  node.typed_key = visual::RecordCell::missing();
  node.slot = slot;
  node.node_id = slot + 10;
  node.node_type = "T";
  node.title = std::move(title);
  node.key = json::Value(std::string("k") + std::to_string(slot));
  return node;
}

TEST(ApiReplyText, ASnapshotReplyEqualsItsTreeTextWhenItsArraysRepeatOrChange) {
  // The sorted texts of the slice's node and edge arrays and of the subset's visible lists are
  // kept between replies; texts that hold control bytes or read like the reply's own marks must not
  // disturb the body.
  const std::vector<visual::SliceNode> nodes = {reply_text_node(0, "a"),
                                                reply_text_node(1,
                                                                "\"\x01"
                                                                "nodes\"")};
  std::vector<visual::SliceNode> renamed = nodes;
  // Only the title of the first node changes, and it imitates the name of another kept array
  // behind a control byte.
  renamed[0].title = "\x01visible_nodes";
  const std::vector<visual::ViewEdge> edges = {visual::ViewEdge{4, 0, 1, "R", false},
                                               visual::ViewEdge{std::nullopt, 1, 0,
                                                                "\"\x01"
                                                                "edges\"",
                                                                true}};
  std::vector<visual::ViewEdge> rewired = edges;
  // The first edge ran from slot 0 to slot 1 and now ends where it starts; its id and name are
  // unchanged, so only the target tells the two lists apart.
  rewired[0].target_slot = 0;
  const std::vector<visual::NodeHandle> visible = {visual::NodeHandle{"g1", 10},
                                                   visual::NodeHandle{"g1", 11}};
  const std::vector<visual::NodeHandle> fewer = {visual::NodeHandle{"g1", 11}};
  const std::vector<float> points = {0.1f, -2.5f, 3.0f, 1e-7f};
  const std::vector<float> moved = {0.0f, 1.0f, 2.0f, 3.5f};
  const std::vector<float> links = {0.0f, 1.0f, 1.0f, 0.0f};
  // Each reply: its nodes, edges, visible nodes and whether the positions moved; the same arrays
  // repeat, each changes alone, and the first ones come back.
  struct Step {
    const std::vector<visual::SliceNode>* nodes;
    const std::vector<visual::ViewEdge>* edges;
    const std::vector<visual::NodeHandle>* visible;
    bool moved;
  };
  // Reply 1 repeats everything, reply 2 changes the nodes, reply 3 the edges as well, and reply 4
  // the visible list and the positions together. Reply 5 returns to the first arrays, after other
  // texts have been written in between.
  const std::vector<Step> steps = {
      {&nodes, &edges, &visible, false},   {&nodes, &edges, &visible, false},
      {&renamed, &edges, &visible, false}, {&renamed, &rewired, &visible, false},
      {&renamed, &rewired, &fewer, true},  {&nodes, &edges, &visible, false},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    visual::SharedSnapshotMeta meta;
    // The stamp, the topology revision and the visible edge ids take a new value in every reply,
    // even when the large arrays repeat, so a reply cannot match by reusing a whole earlier body.
    meta.stamp = visual::RevisionStamp{"g1", std::to_string(i + 1)};
    meta.topology_revision = std::to_string(i);
    meta.caption_by = i % 2 == 0 ? std::optional<std::string>("name") : std::nullopt;
    meta.slice.nodes = *steps[i].nodes;
    meta.slice.edges = *steps[i].edges;
    meta.slice.slot_count = 2;
    meta.subset.visible_nodes = *steps[i].visible;
    meta.subset.visible_edge_ids = {static_cast<std::uint32_t>(i), 7};
    const std::vector<float>& at = steps[i].moved ? moved : points;
    // Replies 0 and 3 come without an envelope stamp and must keep the one in the metadata; the
    // others pass that same stamp again.
    const std::optional<visual::RevisionStamp> stamp =
        i % 3 == 0 ? std::optional<visual::RevisionStamp>() : meta.stamp;
    const std::optional<std::string_view> request_id =
        i % 2 == 0 ? std::optional<std::string_view>("r-\x01links") : std::nullopt;
    const std::string expected = json::to_json_text(
        api_reply_with_envelope(api_shared_snapshot_body(meta, at, links), stamp, request_id));
    // Both sides get the same metadata, positions, links, stamp and id, so a difference can only
    // come from how the body is written.
    EXPECT_EQ(api_shared_snapshot_text(meta, at, links, stamp, request_id), expected);
  }
}

}  // namespace
}  // namespace api_reply_text_test
}  // namespace tarnel::server
