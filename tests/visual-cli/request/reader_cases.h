#pragma once
// The table shape of the request reader tests: each case is a name, the text given and what the
// reader gives for it, the record read or the refusal's whole text.
//
//   const reader_cases::ReaderCase<ExportQuery> cases[] = {{"no format", "source=x", "missing field
//   `format`"}}; reader_cases::expect_reader_cases<ExportQuery>(cases, deserialize_export_query);

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tarnel::server::reader_cases {

template <class T>
struct ReaderCase {
  std::string name;
  std::string text;
  std::variant<T, std::string> expected;
};

// `read` is `json::DecodeResult<T>(std::string_view)`.
template <class T, class Read>
void expect_reader_cases(std::span<const ReaderCase<T>> cases, Read&& read) {
  for (const ReaderCase<T>& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = read(std::string_view(c.text));
    if (const auto* message = std::get_if<std::string>(&c.expected)) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().text(), *message);
    } else {
      ASSERT_TRUE(result.has_value()) << result.error().text();
      EXPECT_EQ(*result, std::get<T>(c.expected));
    }
  }
}

}  // namespace tarnel::server::reader_cases
