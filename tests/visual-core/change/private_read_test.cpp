/*
 * Checks that reads are answered from a copy of the view without moving it, and that requests
 * which would change the view are turned away on this path. The second group of tests sends
 * request ids of 128 and 129 bytes through a private read, a shared submission and a replacement,
 * which must refuse the longer one with the same words. Changes computed here after the setup are
 * not committed, so the live view should stay at its starting revision.
 */
#include "visual-core/change/private_read.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/visual-core/change/change_fixture.h"
#include "visual-core/change/change_completion.h"
#include "visual-core/change/request_id_limit.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/protocol/request_kinds.h"

namespace tarnel::visual {
namespace private_read_tests {
namespace {

using namespace change_fixture;

// An answered request yields "(answered)", which matches no refusal text and so fails the caller's
// comparison as well.
std::string read_refusal(const Session& session, const SharedRequest& request) {
  const auto answer = session_private_read(session, request);
  EXPECT_FALSE(answer.has_value());
  return answer ? std::string("(answered)") : core_error_display(answer.error());
}

// Leaves the expected stamp empty, so a refusal can't come from a stale revision.
MutationOptions with_id(std::string id) { return MutationOptions{std::nullopt, std::move(id)}; }

TEST(PrivateRead, AnswersEveryReadAndLeavesTheLiveViewAsItWas) {
  const auto session = ann_and_bob_loaded();
  const SharedView before = live_view(*session);
  // Some reads name a node by handle and others by slot, so the slot of ann is looked up once for
  // the latter.
  const std::uint32_t ann = node_slot(before, 0);
  CypherRequest plain;
  plain.query = "MATCH (p:Person) RETURN p";
  SearchRequest search;
  search.query = "a";
  // Each read with the answer it gets.
  const std::vector<std::pair<Request::Kind, std::size_t>> reads = {
      {FieldDetailRequest{handle_of(*session, 0), "age", {}, 0, std::nullopt},
       ActionOutcome::Value(std::in_place_type<FieldDetailResponse>).index()},
      {plain, ActionOutcome::Value(std::in_place_type<QueryTable>).index()},
      {RecordsRequest{{handle_of(*session, 0)}, {"age"}, std::nullopt, 0, 10},
       ActionOutcome::Value(std::in_place_type<RecordTable>).index()},
      {PreviewRequest{{ann}}, ActionOutcome::Value(std::in_place_type<ExpansionPreview>).index()},
      {NodeDetailRequest{{ann}}, ActionOutcome::Value(std::in_place_type<NodeDetail>).index()},
      {search, ActionOutcome::Value(std::in_place_type<SearchResponse>).index()},
      {PropertyStatsRequest{"Person"},
       ActionOutcome::Value(std::in_place_type<PropertyStatsResponse>).index()},
  };
  // The reads run one after another on the same session, so a read that left a trace would also
  // show in the later rounds.
  for (const auto& [read, answer] : reads) {
    SCOPED_TRACE(request_kind_name(Request{read}));
    const auto outcome = session_private_read(*session, shared(read, with_id("r1")));
    ASSERT_TRUE(outcome.has_value()) << core_error_display(outcome.error());
    // Compares which alternative of the variant was answered. The expected index is taken from the
    // variant type itself, so reordering its alternatives does not break the table.
    EXPECT_EQ(outcome->value.index(), answer);
    const SharedView after = live_view(*session);
    // The counters and the history are compared apart from the content, so a read that raised a
    // revision or added a checkpoint while leaving the content alone would still fail.
    EXPECT_EQ(after.revision, before.revision);
    EXPECT_EQ(after.topology_revision, before.topology_revision);
    EXPECT_EQ(after.subset_revision, before.subset_revision);
    EXPECT_EQ(after.content_revision, before.content_revision);
    EXPECT_TRUE(view_content_eq(after, before));
    EXPECT_EQ(after.history.entries.size(), before.history.entries.size());
  }
}

TEST(PrivateRead, AnswersWithTheStampOfTheViewItCopied) {
  const auto session = ann_and_bob_loaded();
  SearchRequest search;
  search.query = "bob";
  const auto found = session_private_read(*session, shared(search));
  ASSERT_TRUE(found.has_value());
  const auto* response = found->as<SearchResponse>();
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->stamp, session_current_stamp(*session).value());
  // A stale "expected" is no concern of a read.
  const RevisionStamp stale = revision_stamp_new(session->generation(), 0);
  // The stale stamp says revision 0 while the load has moved the session to 1. The read is still
  // answered.
  EXPECT_TRUE(session_private_read(*session, shared(search, MutationOptions{stale, std::nullopt}))
                  .has_value());
}

TEST(PrivateRead, RefusesEveryViewChangeBeforeItsRequestId) {
  const auto session = ann_and_bob_loaded();
  const SharedView before = live_view(*session);
  CypherRequest as_graph;
  as_graph.query = "MATCH (c:City) RETURN c";
  // This flag is what makes the query a view change; a query without it is answered as a table in
  // the first test.
  as_graph.as_graph = true;
  const std::vector<Request::Kind> changes = {LoadNodesRequest{{handle_of(*session, 3)}},
                                              ResetRequest{}, CaptionRequest{"age"},
                                              FocusRequest{{node_slot(before, 0)}}, as_graph};
  for (const Request::Kind& change : changes) {
    SCOPED_TRACE(request_kind_name(Request{change}));
    EXPECT_EQ(read_refusal(*session, shared(change)),
              "private reads do not enter the shared mutation path");
    // The id is one byte too long, yet the refusal is still about the path. This shows that the
    // kind of request is checked before its id.
    EXPECT_EQ(read_refusal(*session, shared(change, with_id(std::string(129, 'r')))),
              "private reads do not enter the shared mutation path");
  }
  const SharedView after = live_view(*session);
  EXPECT_EQ(after.revision, before.revision);
  EXPECT_TRUE(view_content_eq(after, before));
}

TEST(RequestIdLimit, EveryEntranceRefusesAnIdOver128BytesAlike) {
  const auto session = ann_and_bob_loaded();
  const SharedView base = live_view(*session);
  // The two lengths sit on either side of the limit: 128 bytes is the last that fits and 129 the
  // first that doesn't.
  const std::string fits(128, 'r');
  const std::string over(129, 'r');

  // The same request with the shorter id is answered below, so the id is the sole cause of this
  // refusal.
  EXPECT_EQ(read_refusal(*session, shared(PropertyStatsRequest{"Person"}, with_id(over))),
            "request_id exceeds 128 bytes");
  EXPECT_TRUE(session_private_read(*session, shared(PropertyStatsRequest{"Person"}, with_id(fits)))
                  .has_value());

  EXPECT_EQ(submit_refusal(*session, shared(CaptionRequest{"age"}, with_id(over))),
            "request_id exceeds 128 bytes");
  // The submission carries the id into its published part unchanged, at full length.
  EXPECT_EQ(submit(*session, shared(CaptionRequest{"age"}, with_id(fits))).published.request_id,
            fits);

  ChangeDescriptor descriptor;
  descriptor.request_id = over;
  // The replacement is a plain clone of the live view, so the id is what gets refused and not the
  // view.
  const auto replaced =
      session_complete_replacement(*session, base, shared_view_clone(base), descriptor);
  ASSERT_FALSE(replaced.has_value());
  EXPECT_EQ(core_error_display(replaced.error()), "request_id exceeds 128 bytes");
  EXPECT_EQ(live_view(*session).revision, base.revision);
}

// Checks the two functions together: an id that passes the check is echoed as it is, and one that
// fails is echoed as no id, not as a shortened one.
TEST(RequestIdLimit, EchoesOnlyAnIdThatFits) {
  struct Case {
    std::optional<std::string> id;
    bool fits;
  };
  const std::vector<Case> cases = {
      {std::nullopt, true},
      {std::string(), true},
      {std::string(128, 'x'), true},
      // 128 bytes of two-byte characters.
      {[] {
         // Each round adds two bytes, so 64 rounds give 64 characters in 128 bytes, exactly at the
         // limit.
         std::string text;
         for (int i = 0; i < 64; ++i) text += "\xC3\xA9";
         return text;
       }(),
       true},
      {std::string(129, 'x'), false},
  };
  for (const Case& c : cases) {
    // A missing id and an empty one both trace as 0; the first case is the missing one.
    SCOPED_TRACE(c.id ? c.id->size() : 0);
    EXPECT_EQ(request_id_check(c.id).has_value(), c.fits);
    // An empty id must come back as an empty string, which an optional keeps distinct from no id
    // at all.
    EXPECT_EQ(request_id_echo(c.id), c.fits ? c.id : std::nullopt);
    if (!c.fits) {
      EXPECT_EQ(core_error_display(request_id_check(c.id).error()), "request_id exceeds 128 bytes");
    }
  }
}

}  // namespace
}  // namespace private_read_tests
}  // namespace tarnel::visual
