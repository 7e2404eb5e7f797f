/*
 * Pins the values that request structs hold when a field is not set, and checks that requests with
 * the same payload but different kinds compare unequal.
 */
#include "visual-core/model/request.h"

#include <gtest/gtest.h>

namespace tarnel::visual {
namespace request_tests {
namespace {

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
  // The control for the line above: with equal kind and slot, the requests are equal.
  EXPECT_EQ((Request{PreviewRequest{{3}}}), (Request{PreviewRequest{{3}}}));
}

}  // namespace
}  // namespace request_tests
}  // namespace tarnel::visual
