#include "engine/graph/io/container/column_sections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/column_files.h"
#include "tests/fixtures/compact_writer.h"

namespace tarnel::engine {
namespace {

using fixtures::byte_span;
using fixtures::PackedRecord;

TEST(ReadColumnDirectoryNames, ListsNamesWithoutReservedOnes) {
  const std::string blob = fixtures::packed_store_blob({{"__id__", "int64", std::string(8, 0)},
                                                        {"b", "int64", std::string(8, 0)},
                                                        {"__title__", "string", ""},
                                                        {"__overflow_data__", "x", ""},
                                                        {"__overflow_offsets__", "x", ""},
                                                        {"a", "string", "xyz"}});
  const auto names = read_column_directory_names(byte_span(blob));
  ASSERT_TRUE(names) << names.error().message;
  EXPECT_EQ(*names, (std::vector<std::string>{"b", "a"}));
}

TEST(ReadColumnDirectoryNames, RefusesDamagedDirectories) {
  const std::string one = fixtures::packed_store_blob({{"age", "int64", std::string(8, 0)}});
  std::string overflow = fixtures::packed_store_blob({{"age", "int64", ""}});
  overflow.replace(overflow.size() - 8, 8, std::string(8, '\xff'));
  std::string bad_name;
  fixtures::put_le32(bad_name, 1);
  fixtures::put_le16(bad_name, 1);
  bad_name += "\xff";
  std::string too_many;
  fixtures::put_le32(too_many, 1'000'001);
  struct Case {
    const char* name;
    std::string payload;
    IoErrorKind kind;
    std::string expected;
  };
  const Case cases[] = {
      {"3 bytes", "abc", IoErrorKind::UnexpectedEof, "failed to fill whole buffer"},
      {"cut in a name", one.substr(0, 7), IoErrorKind::UnexpectedEof,
       "failed to fill whole buffer"},
      {"cut in a length", one.substr(0, 16), IoErrorKind::UnexpectedEof,
       "failed to fill whole buffer"},
      {"too many", too_many, IoErrorKind::InvalidData,
       "packed column store declares too many columns"},
      {"bad name", bad_name, IoErrorKind::InvalidData,
       "invalid column name: invalid utf-8 sequence of 1 bytes from index 0"},
      {"overflow", overflow, IoErrorKind::InvalidData, "packed column offset overflow"},
      {"truncated data", one.substr(0, one.size() - 1), IoErrorKind::InvalidData,
       "packed column 'age' is truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto names = read_column_directory_names(byte_span(c.payload));
    ASSERT_FALSE(names);
    EXPECT_EQ(names.error().kind, c.kind);
    EXPECT_EQ(names.error().message, c.expected);
  }
}

}  // namespace
}  // namespace tarnel::engine
