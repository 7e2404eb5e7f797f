#include "visual-cli/request/export_query_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace tarnel::server {
namespace export_query_reader_tests {
namespace {

struct Case {
  std::string name;
  std::string text;
  // The query read, or the refusal's text.
  std::variant<ExportQuery, std::string> expected;
};

const Case kCases[] = {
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
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto query = deserialize_export_query(c.text);
    if (const auto* message = std::get_if<std::string>(&c.expected)) {
      ASSERT_FALSE(query.has_value());
      EXPECT_EQ(query.error().text(), *message);
    } else {
      ASSERT_TRUE(query.has_value()) << query.error().text();
      EXPECT_EQ(*query, std::get<ExportQuery>(c.expected));
    }
  }
}

TEST(ExportQueryReader, RefusesABrokenEscape) {
  auto query = deserialize_export_query("format=csv%zz");
  ASSERT_FALSE(query.has_value());
  EXPECT_TRUE(query.error().text().starts_with("invalid query string: ")) << query.error().text();
  EXPECT_FALSE(query.error().has_position());
}

}  // namespace
}  // namespace export_query_reader_tests
}  // namespace tarnel::server
