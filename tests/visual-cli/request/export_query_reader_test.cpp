/*
 * Checks how the query string of an export request becomes a format and a source, covering
 * defaults, decoding and refusals. The reader does not judge the texts themselves, so an unknown
 * format passes through.
 */
#include "visual-cli/request/export_query_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/visual-cli/request/reader_cases.h"

namespace tarnel::server {
namespace export_query_reader_tests {
namespace {

// A missing source becomes live-view, but a missing format is an error. A key without a value
// counts as present with an empty text. Both + and %20 decode to a space, and %2D to a hyphen. A
// repeated key is refused even when another key stands between the two.
const reader_cases::ReaderCase<ExportQuery> kCases[] = {
    {"the format alone: the live view", "format=gexf", ExportQuery{"gexf", "live-view"}},
    {"other keys ignored", "format=csv&download=1", ExportQuery{"csv", "live-view"}},
    {"percent-decoded", "format=csv%2Dedges", ExportQuery{"csv-edges", "live-view"}},
    {"form-decoded", "source=my+view&format=a%20b", ExportQuery{"a b", "my view"}},
    {"any texts pass the reader", "format=pdf&source=x", ExportQuery{"pdf", "x"}},
    {"a key without a value", "format", ExportQuery{"", "live-view"}},
    {"no format", "source=live-view", "missing field `format`"},
    {"an empty query", "", "missing field `format`"},
    {"the format twice", "format=csv&format=json", "duplicate field `format`"},
    {"the source twice", "source=a&format=csv&source=b", "duplicate field `source`"},
};

TEST(ExportQueryReader, ReadsTheQuery) {
  reader_cases::expect_reader_cases<ExportQuery>(kCases, deserialize_export_query);
}

TEST(ExportQueryReader, RefusesABrokenEscape) {
  auto query = deserialize_export_query("format=csv%zz");
  ASSERT_FALSE(query.has_value());
  // Only the start of the message is fixed here; the detail after it is left open.
  EXPECT_TRUE(query.error().text().starts_with("invalid query string: ")) << query.error().text();
  EXPECT_FALSE(query.error().has_position());
}

TEST(ExportQueryReader, ReadsAViewWithoutStorageAsTheEmptyQuery) {
  // A default string_view has a null data pointer and length 0, unlike the empty literal, whose
  // pointer is valid. Both must give the same error.
  auto from_default = deserialize_export_query(std::string_view{});
  auto from_empty = deserialize_export_query("");
  ASSERT_FALSE(from_default.has_value());
  ASSERT_FALSE(from_empty.has_value());
  EXPECT_EQ(from_default.error().text(), from_empty.error().text());
}

}  // namespace
}  // namespace export_query_reader_tests
}  // namespace tarnel::server
