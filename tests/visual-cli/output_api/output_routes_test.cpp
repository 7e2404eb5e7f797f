/*
 * Checks the HTTP response built for a downloaded file: its status, body, header order, and the
 * treatment of names and values that do not fit a header. The preview is filled in by hand, so no
 * session or server is involved.
 */
#include "visual-cli/output_api/output_routes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::server {
namespace output_routes_test {
namespace {

// Only the generation varies, since it is the value the tests make unfit for a header; the other
// values are plain and fixed.
visual::OutputPreview preview_of(std::string generation) {
  visual::OutputPreview preview;
  preview.stamp = {std::move(generation), "12"};
  preview.subset_revision = "3";
  preview.scope = visual::OutputScope::LoadedInduced;
  preview.nodes = 4;
  preview.edges = 2;
  preview.preview_digest = std::string(64, 'a');
  return preview;
}

std::vector<std::string> names_of(const HttpResponse& response) {
  std::vector<std::string> names;
  for (const HttpHeader& header : response.headers) names.push_back(header.name);
  return names;
}

TEST(OutputRoutes, ADownloadCarriesItsHeadersInOrder) {
  const HttpResponse response = output_response_headers("a,b\n", "text/csv; charset=utf-8",
                                                        "r\xC3\xA9.csv", preview_of("g1"));
  EXPECT_EQ(response.status, 200u);
  EXPECT_EQ(response.body, "a,b\n");
  EXPECT_EQ(names_of(response),
            (std::vector<std::string>{"content-type", "content-disposition", "x-trnv-generation",
                                      "x-trnv-revision", "x-trnv-subset-revision", "x-trnv-scope",
                                      "x-trnv-nodes", "x-trnv-edges", "x-trnv-preview-digest"}));
  // The é is the two bytes C3 A9 in UTF-8. The plain filename replaces the whole character with
  // one underscore, while the extended form escapes both bytes as %C3%A9.
  EXPECT_EQ(response.headers[1].value,
            "attachment; filename=\"r_.csv\"; filename*=UTF-8''r%C3%A9.csv");
  EXPECT_EQ(response.headers[2].value, "g1");
  EXPECT_EQ(response.headers[5].value, "loaded-induced");
  EXPECT_EQ(response.headers[6].value, "4");
}

TEST(OutputRoutes, AHeaderThatCannotTravelIsLeftOut) {
  // A line feed or a DEL character drops the generation header alone: 8 of the 9 remain, and the
  // revision moves up to index 2. A tab, tried below, is allowed and kept.
  for (const char* generation : {"g\n1", "g\x7f"}) {
    const HttpResponse response =
        output_response_headers("x", "image/png", "a.png", preview_of(generation));
    EXPECT_EQ(names_of(response).size(), 8u);
    EXPECT_EQ(names_of(response)[2], "x-trnv-revision");
  }
  const HttpResponse tabbed =
      output_response_headers("x", "image/png", "a.png", preview_of("g\t1"));
  EXPECT_EQ(tabbed.headers[2].value, "g\t1");
}

}  // namespace
}  // namespace output_routes_test
}  // namespace tarnel::server
