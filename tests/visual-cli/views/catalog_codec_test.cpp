/*
 * Checks the JSON format of the saved-view catalog: strict reading with exact error positions,
 * compact writing, and size limits. Reading cases pass through a file and are compared field by
 * field, with bookmarks compared as compact text. Writing goes through a size-limited buffer that
 * refuses a piece that does not fit, or through the capped encoder for a single view. The last
 * test joins both directions by reading back a catalog it has just written.
 */
#include "visual-cli/views/catalog_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "engine/base/json/writer.h"
#include "tests/visual-cli/views/stored_document_cases.h"

namespace tarnel::server {
namespace catalog_codec_tests {
namespace {

namespace json = engine::json;

using stored_document_cases::tree;

struct ViewExpected {
  std::string name;
  std::uint64_t saved_at;
  // Comparing text makes key order visible: a bookmark read from {"z":1,"a":2} must print as
  // {"a":2,"z":1}.
  std::string bookmark;  // its compact text
};

struct CatalogExpected {
  // The reader reports whatever version the document holds; a case with version 2 is accepted like
  // version 1.
  std::uint32_t format_version;
  std::vector<ViewExpected> views;
};

struct Case {
  std::string name;
  std::string text;
  // Which alternative is held decides the check: a CatalogExpected means the read must succeed, a
  // string is the full error text of a refused read.
  std::variant<CatalogExpected, std::string> expected;
};

// `text` as "catalog.json" in a fresh folder, read back through the reader.
json::DecodeResult<Catalog> read_catalog_file(std::string_view text) {
  return deserialize_catalog_from_json(
      stored_document_cases::through_file("views/catalog.json", text));
}

// Columns count from 1 and point at the last character consumed. In
// {"format_version":1,"views":[],"x":0} the closing quote of "x" is character 34, so the unknown
// key is reported there. A missing key is noticed only at the closing brace, which is column 20
// for {"format_version":1}. Catalogs and views may also be arrays in field order, and then every
// element is required.
TEST(CatalogCodec, ReadsStrictly) {
  const Case cases[] = {
      {"empty", R"({"format_version":1,"views":[]})", CatalogExpected{1, {}}},
      {"array form", "[1,[]]", CatalogExpected{1, {}}},
      {"any version", R"({"views":[],"format_version":2})", CatalogExpected{2, {}}},
      {"views in order, bookmarks sorted",
       R"({"format_version":1,"views":[{"name":"b","saved_at":5,"bookmark":{"z":1,"a":2}},["a",0,null]]})",
       CatalogExpected{1, {{"b", 5, R"({"a":2,"z":1})"}, {"a", 0, "null"}}}},
      {"view keys in any order",
       R"({"format_version":1,"views":[{"bookmark":[],"saved_at":18446744073709551615,"name":""}]})",
       CatalogExpected{1, {{"", 18'446'744'073'709'551'615u, "[]"}}}},
      {"no views", R"({"format_version":1})", "missing field `views` at line 1 column 20"},
      {"a third key", R"({"format_version":1,"views":[],"x":0})",
       "unknown field `x`, expected `format_version` or `views` at line 1 column 34"},
      {"a view's fourth key",
       R"({"format_version":1,"views":[{"name":"a","saved_at":0,"bookmark":{},"x":0}]})",
       "unknown field `x`, expected one of `name`, `saved_at`, `bookmark` at line 1 column 71"},
      {"no bookmark", R"({"format_version":1,"views":[{"name":"a","saved_at":0}]})",
       "missing field `bookmark` at line 1 column 54"},
      {"a short view", R"({"format_version":1,"views":[["a",5]]})",
       "invalid length 2, expected struct SavedView with 3 elements at line 1 column 36"},
      {"a view a string", R"({"format_version":1,"views":["x"]})",
       "invalid type: string \"x\", expected struct SavedView at line 1 column 32"},
      {"the document a number", "5",
       "invalid type: integer `5`, expected struct Catalog at line 1 column 1"},
      {"a short catalog", "[1]",
       "invalid length 1, expected struct Catalog with 2 elements at line 1 column 3"},
      {"views twice", R"({"format_version":1,"views":[],"views":[]})",
       "duplicate field `views` at line 1 column 38"},
      {"views null", R"({"format_version":1,"views":null})",
       "invalid type: null, expected a sequence at line 1 column 32"},
      {"negative version", R"({"format_version":-1,"views":[]})",
       "invalid value: integer `-1`, expected u32 at line 1 column 20"},
      {"fractional saved_at",
       R"({"format_version":1,"views":[{"name":"a","saved_at":1e0,"bookmark":{}}]})",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 55"},
      {"name a number", R"({"format_version":1,"views":[{"name":1,"saved_at":0,"bookmark":{}}]})",
       "invalid type: integer `1`, expected a string at line 1 column 38"},
      {"text after the document", R"({"format_version":1,"views":[]}])",
       "trailing characters at line 1 column 32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto catalog = read_catalog_file(c.text);
    if (const auto* message = std::get_if<std::string>(&c.expected)) {
      ASSERT_FALSE(catalog.has_value());
      EXPECT_EQ(catalog.error().text(), *message);
      // A refused text has no catalog to compare.
      continue;
    }
    ASSERT_TRUE(catalog.has_value()) << catalog.error().text();
    const auto& expected = std::get<CatalogExpected>(c.expected);
    EXPECT_EQ(catalog->format_version, expected.format_version);
    // Fatal on a size mismatch, because the loop below indexes both lists by the expected count.
    ASSERT_EQ(catalog->views.size(), expected.views.size());
    for (std::size_t i = 0; i < expected.views.size(); ++i) {
      EXPECT_EQ(catalog->views[i].name, expected.views[i].name);
      EXPECT_EQ(catalog->views[i].saved_at, expected.views[i].saved_at);
      EXPECT_EQ(json::to_json_text(catalog->views[i].bookmark), expected.views[i].bookmark);
    }
  }
}

// The list reader takes a bare array of views with no catalog around it. A bookmark may be any
// JSON value, here just true; its content is not judged at this level.
TEST(CatalogCodec, ReadsAListOfViews) {
  auto views = deserialize_saved_view_from_json(R"([{"name":"a","saved_at":1,"bookmark":true}])");
  ASSERT_TRUE(views.has_value()) << views.error().text();
  ASSERT_EQ(views->size(), 1u);
  EXPECT_EQ((*views)[0].bookmark, json::Value(true));
  auto refused = deserialize_saved_view_from_json("{}");
  ASSERT_FALSE(refused.has_value());
  // The reader stands before the object it refuses.
  EXPECT_EQ(refused.error().text(), "invalid type: map, expected a sequence at line 1 column 0");
}

// Meant for limits the view fits in: a failed write is recorded, yet the bytes written so far are
// still returned.
std::string view_text(const SavedView& view, std::uint64_t limit) {
  json::SizeLimitedBuffer buffer(limit);
  auto written = write_saved_view_json_limited(view, buffer);
  EXPECT_TRUE(written.has_value());
  return buffer.bytes();
}

// The view's own keys keep the order name, saved_at, bookmark, while keys inside the bookmark are
// sorted. The last case shows that quotes and control characters are escaped, "/" and "é" are left
// as they are, and 1.0 keeps its fraction.
TEST(CatalogCodec, WritesCompactlyInDeclarationOrder) {
  struct WriteCase {
    std::string name;
    SavedView view;
    std::string text;
  };
  const WriteCase cases[] = {
      {"empty bookmark", {"a", 0, tree("{}")}, R"({"name":"a","saved_at":0,"bookmark":{}})"},
      {"bookmark keys sorted",
       {"v", 7, tree(R"({"z":1,"a":2})")},
       R"({"name":"v","saved_at":7,"bookmark":{"a":2,"z":1}})"},
      {"empty name, null bookmark",
       {"", 18'446'744'073'709'551'615u, json::Value()},
       R"({"name":"","saved_at":18446744073709551615,"bookmark":null})"},
      {"escapes and numbers",
       {"t\t\"/é", 1, tree(R"([1.0,-2,"\u0001\u001f\n"])")},
       R"({"name":"t\t\"/é","saved_at":1,"bookmark":[1.0,-2,"\u0001\u001f\n"]})"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(view_text(c.view, kSavedViewMaxBytes), c.text);
    // The capped encoder must produce the same text as the limited writer, so both are held to one
    // expected string.
    auto capped = encode_saved_view_capped(c.view);
    ASSERT_TRUE(capped.has_value()) << capped.error();
    EXPECT_EQ(*capped, c.text);
  }
}

// A view whose compact text is exactly `size` bytes (its bookmark a string of plain letters).
SavedView view_of_size(std::uint64_t size) {
  // The frame is 39 bytes with an empty bookmark, and each 'x' adds one byte because it needs no
  // escape. A size of 100 gives 61 letters. The size must be at least 39, since the subtraction is
  // unsigned.
  const std::string frame = R"({"name":"a","saved_at":0,"bookmark":""})";
  return SavedView{"a", 0, json::Value(std::string(size - frame.size(), 'x'))};
}

// The limit is inclusive: a text of exactly kSavedViewMaxBytes is accepted and one more byte is
// refused with an error instead of being cut short.
TEST(CatalogCodec, CapsASavedViewAtFourMebibytes) {
  struct CapCase {
    std::string name;
    std::uint64_t size;
    bool fits;
  };
  const CapCase cases[] = {
      {"one byte under", kSavedViewMaxBytes - 1, true},
      {"exactly 4 MiB", kSavedViewMaxBytes, true},
      {"one byte over", kSavedViewMaxBytes + 1, false},
  };
  for (const CapCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto encoded = encode_saved_view_capped(view_of_size(c.size));
    if (c.fits) {
      ASSERT_TRUE(encoded.has_value()) << encoded.error();
      EXPECT_EQ(encoded->size(), c.size);
      // 37 is the length of the frame up to the bookmark's opening quote, that is 39 without the
      // closing quote and brace.
      EXPECT_EQ(encoded->substr(0, 37), R"({"name":"a","saved_at":0,"bookmark":")");
    } else {
      ASSERT_FALSE(encoded.has_value());
      EXPECT_EQ(encoded.error(), "saved view exceeds 4 MiB");
    }
  }
}

TEST(CatalogCodec, WritesTheCatalogWithinTheGivenLimit) {
  Catalog catalog;
  // Set to 9 to show that the writer ignores this field: the text below still says version 1.
  catalog.format_version = 9;
  {
    json::SizeLimitedBuffer buffer(1024);
    ASSERT_TRUE(write_catalog_json_limited(catalog, buffer).has_value());
    EXPECT_EQ(buffer.bytes(), R"({"format_version":1,"views":[]})");
  }
  // The JSON escape becomes a real tab in the tree, and the writer has to escape it again. Key "a"
  // moves ahead of "b" in the output.
  catalog.views.push_back({"a", 1, tree(R"({"b":"\t","a":[]})")});
  catalog.views.push_back({"b", 2, json::Value()});
  const std::string text =
      R"({"format_version":1,"views":[{"name":"a","saved_at":1,"bookmark":{"a":[],"b":"\t"}},{"name":"b","saved_at":2,"bookmark":null}]})";
  struct LimitCase {
    std::string name;
    std::uint64_t limit;
    bool fits;
  };
  // The limit falls inside the escape "\t" when one byte short of the bookmark's end.
  const std::uint64_t escape_end = text.find(R"(\t")") + 2;
  // The names describe the text relative to the limit. The text is 127 bytes, so a limit of 126
  // refuses it, while 127 and 128 let it through.
  const LimitCase cases[] = {
      {"one byte over the limit", text.size() - 1, false},
      {"exactly the limit", text.size(), true},
      {"one byte under the limit", text.size() + 1, true},
      {"limit inside an escape", escape_end - 1, false},
      {"nothing allowed", 0, false},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh buffer for each case, since a refused write leaves its partial bytes behind.
    json::SizeLimitedBuffer buffer(c.limit);
    auto written = write_catalog_json_limited(catalog, buffer);
    if (c.fits) {
      ASSERT_TRUE(written.has_value());
      EXPECT_EQ(buffer.bytes(), text);
    } else {
      ASSERT_FALSE(written.has_value());
      EXPECT_EQ(written.error().message, "serialized size exceeds limit");
      EXPECT_LE(buffer.bytes().size(), c.limit);
      // Whole pieces only: what was written is a prefix of the document that stops before the
      // piece that did not fit.
      EXPECT_EQ(text.substr(0, buffer.bytes().size()), buffer.bytes());
    }
  }
  // The limit inside the escape leaves the backslash out: escapes are whole pieces.
  json::SizeLimitedBuffer buffer(escape_end - 1);
  (void)write_catalog_json_limited(catalog, buffer);
  // With a limit of 79, exactly 78 bytes remain, ending at the quote that opens the string. The
  // write's result is ignored because the loop has already checked that this limit fails.
  EXPECT_EQ(buffer.bytes().size(), escape_end - 2);
}

TEST(CatalogCodec, ReadsBackWhatItWrites) {
  Catalog catalog;
  catalog.views.push_back({"first", 10, tree(R"({"version":2,"members":[{"kind":"handle"}]})")});
  catalog.views.push_back({"second", 0, tree("[]")});
  // Far more room than this small catalog needs, so the limit plays no part here.
  json::SizeLimitedBuffer buffer(41'943'040);
  ASSERT_TRUE(write_catalog_json_limited(catalog, buffer).has_value());
  auto back = read_catalog_file(buffer.bytes());
  ASSERT_TRUE(back.has_value()) << back.error().text();
  // format_version was never set above; the expected value is the constant the writer puts in the
  // text.
  EXPECT_EQ(back->format_version, kCatalogFormatVersion);
  ASSERT_EQ(back->views.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back->views[i].name, catalog.views[i].name);
    EXPECT_EQ(back->views[i].saved_at, catalog.views[i].saved_at);
    // Compares value trees, so it does not matter that "members" is written before "version".
    EXPECT_EQ(back->views[i].bookmark, catalog.views[i].bookmark);
  }
}

}  // namespace
}  // namespace catalog_codec_tests
}  // namespace tarnel::server
