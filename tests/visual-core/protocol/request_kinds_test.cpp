/*
 * Checks that the request variant, the RequestKind enum and the kRequestKinds table list the same
 * kinds in the same order, and that each kind has the right sort of reply. Position is what ties
 * the three together: a variant index, an enum value and a table row are used interchangeably. A
 * new kind therefore needs its entry at the same place in all of them and in the case list here.
 */
#include "visual-core/protocol/request_kinds.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "visual-core/model/request.h"

namespace tarnel::visual {
namespace request_kinds_tests {
namespace {

// The place in this list is the expected index. "expand" is the seventeenth entry, so its variant
// index, enum value and table row must all be 16.
TEST(RequestKinds, KeepTheirWireOrder) {
  const std::vector<std::pair<Request, std::string>> cases = {
      {{CalculateRequest{}}, "calculate"},
      {{LoadEntitiesRequest{}}, "load-entities"},
      {{FieldDetailRequest{}}, "field-detail"},
      {{ResetRequest{}}, "reset"},
      {{SubsetRequest{}}, "subset"},
      {{AppearanceInput{}}, "appearance"},
      {{PresentationSettings{}}, "presentation"},
      {{StyleRequest{}}, "style"},
      {{CaptionRequest{}}, "caption"},
      {{FocusRequest{}}, "focus"},
      {{HighlightRequest{}}, "highlight"},
      {{CypherRequest{}}, "cypher"},
      {{RecordsRequest{}}, "records"},
      {{BrowseTypeRequest{}}, "browse-type"},
      {{LoadNodesRequest{}}, "load-nodes"},
      {{PreviewRequest{}}, "preview"},
      {{ExpandRequest{}}, "expand"},
      {{CollapseRequest{}}, "collapse"},
      {{NodeDetailRequest{}}, "node-detail"},
      {{SearchRequest{}}, "search"},
      {{PropertyStatsRequest{}}, "property-stats"},
      {{LayoutRequest{}}, "layout"},
  };
  // Stops before the loop uses the list position as a table index, and catches a kind that was
  // added without a case here.
  ASSERT_EQ(cases.size(), kRequestKindCount);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].second);
    EXPECT_EQ(cases[i].first.kind.index(), i);
    EXPECT_EQ(static_cast<std::size_t>(request_kind_of(cases[i].first)), i);
    EXPECT_EQ(request_kind_name(cases[i].first), cases[i].second);
    EXPECT_EQ(request_kind_name(static_cast<RequestKind>(i)), cases[i].second);
    const RequestKindInfo* named = request_kind_named(cases[i].second);
    ASSERT_NE(named, nullptr);
    // Compares addresses: the lookup must return the table's own row, not an equal one elsewhere.
    EXPECT_EQ(named, &kRequestKinds[i]);
  }
  // Names match by exact case, so "Expand" finds nothing although "expand" is a kind.
  EXPECT_EQ(request_kind_named("Expand"), nullptr);
  EXPECT_EQ(request_kind_named(""), nullptr);
}

TEST(RequestKinds, AnswerAChangeWithASharedUpdateAndAReadPrivately) {
  // The private answers each travel in a message of their own.
  const std::vector<std::pair<RequestKind, MessageType>> reads = {
      {RequestKind::FieldDetail, MessageType::FieldDetail},
      {RequestKind::Cypher, MessageType::QueryTable},
      {RequestKind::Records, MessageType::Records},
      {RequestKind::Preview, MessageType::ExpansionPreview},
      {RequestKind::NodeDetail, MessageType::NodeDetail},
      {RequestKind::Search, MessageType::SearchResult},
      {RequestKind::PropertyStats, MessageType::PropertyStats},
  };
  // Counting the rows that leave the view unchanged makes a private kind absent from the list
  // above fail the test.
  std::size_t private_rows = 0;
  for (const RequestKindInfo& info : kRequestKinds) {
    SCOPED_TRACE(std::string(info.name));
    // The equality works both ways: a kind that changes the view must reply with SharedUpdate, and
    // one that does not must not.
    EXPECT_EQ(info.changes_view, info.reply == MessageType::SharedUpdate);
    if (!info.changes_view) ++private_rows;
  }
  EXPECT_EQ(private_rows, reads.size());
  for (const auto& [kind, reply] : reads) {
    SCOPED_TRACE(std::string(request_kind_name(kind)));
    EXPECT_FALSE(request_kind_info(kind).changes_view);
    EXPECT_EQ(request_kind_info(kind).reply, reply);
  }
}

}  // namespace
}  // namespace request_kinds_tests
}  // namespace tarnel::visual
