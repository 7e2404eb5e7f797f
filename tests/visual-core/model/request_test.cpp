#include "visual-core/model/request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::visual {
namespace request_tests {
namespace {

TEST(Request, KindsKeepTheirWireOrder) {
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
  ASSERT_EQ(cases.size(), 22u);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].second);
    EXPECT_EQ(cases[i].first.kind.index(), i);
    EXPECT_EQ(request_kind_name(cases[i].first), cases[i].second);
  }
}

TEST(Request, DefaultsAreThoseADecoderFillsIn) {
  const RecordsRequest records;
  EXPECT_EQ(records.offset, 0u);
  EXPECT_EQ(records.limit, 100u);
  EXPECT_EQ(ExpandRequest{}.direction, EdgeDirection::Both);
  EXPECT_EQ(LayoutRequest{}.kernel, LayoutKernel::Auto);
  EXPECT_EQ(SearchRequest{}.mode, SearchMode::Contains);
  EXPECT_EQ(HighlightRequest{}.concept_kind, HighlightConcept::Highlighted);
  EXPECT_FALSE(CypherRequest{}.as_graph);
  // A slot request's three kinds stay apart.
  EXPECT_NE((Request{PreviewRequest{{3}}}), (Request{CollapseRequest{{3}}}));
  EXPECT_EQ((Request{PreviewRequest{{3}}}), (Request{PreviewRequest{{3}}}));
}

}  // namespace
}  // namespace request_tests
}  // namespace tarnel::visual
