/*
 * Requests pages of text, lists and maps through field_detail_page and checks the page and the
 * cell that come back. Requests that must succeed go mostly through the page helper; refusals call
 * field_detail_page directly and compare the error text. Offsets count bytes in text and entries
 * in lists and maps, and next_offset is what a reader passes to get the following page.
 */
#include "visual-core/field_detail/field_detail_page.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {
namespace field_detail_page_tests {
namespace {

using engine::Value;

// Going through the wire writer lets a test compare state, reason and value as one string, and
// measure a cell in JSON bytes.
std::string cell_json(const RecordCell& cell) {
  return engine::json::write_compact(
      [&](engine::json::JsonWriter& w) { return wire_write_record_cell(w, cell); });
}

FieldDetail page(const Value& source, std::vector<FieldPathSegment> path, std::uint32_t offset,
                 std::optional<std::uint32_t> limit = std::nullopt) {
  auto detail = field_detail_page(source, path, offset, limit);
  // The streamed text is evaluated only on failure, so error() is read only where there is one. A
  // fatal ASSERT cannot stand in a function that returns a value.
  EXPECT_TRUE(detail.has_value()) << detail.error();
  return detail ? std::move(*detail) : FieldDetail{};
}

// Item i holds the number i, so the first item of a page tells which offset it was read from.
Value integers(int n) {
  std::vector<Value> items;
  for (int i = 0; i < n; ++i) items.push_back(Value::int64(i));
  return Value::list(std::move(items));
}

TEST(FieldDetailPage, PagesALongTextByBytes) {
  const Value text = Value::string(std::string(100'000, 'a'));
  struct Case {
    std::uint32_t offset;
    std::size_t length;
    std::optional<std::uint32_t> next;
  };
  // A full page holds 32,768 bytes. The fourth starts at 98,304 and has 100,000 - 98,304 = 1,696
  // left. An offset equal to the length is accepted and gives an empty page.
  const std::vector<Case> cases = {{0, 32768, 32768},
                                   {32768, 32768, 65536},
                                   {65536, 32768, 98304},
                                   {98304, 1696, std::nullopt},
                                   {100'000, 0, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    const FieldDetail d = page(text, {}, c.offset);
    ASSERT_TRUE(d.page.has_value());
    const auto* p = std::get_if<FieldTextPage>(&*d.page);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->offset, c.offset);
    EXPECT_EQ(p->total_bytes, "100000");
    EXPECT_EQ(p->text.size(), c.length);
    EXPECT_EQ(p->next_offset, c.next);
    // The cell describes the whole value and not the page, so it stays Truncated even at the end.
    EXPECT_EQ(d.cell.state(), RecordCellState::Truncated);
  }
}

TEST(FieldDetailPage, ATextPageEndsOnACharacterBoundary) {
  // Byte 32,768 is the second byte of a three-byte character that starts at 32,767.
  const Value text = Value::string(std::string(32767, 'a') + "\xe2\x82\xac" + "tail");
  const FieldDetail d = page(text, {}, 0);
  const auto& p = std::get<FieldTextPage>(*d.page);
  // A full page would cut the character after its first byte, so this one ends a byte early and
  // the next starts with the whole character.
  EXPECT_EQ(p.text.size(), 32767u);
  EXPECT_EQ(p.next_offset, 32767u);
  // The detail needs a name because rest refers into it; a temporary would be gone by the next
  // statement.
  const FieldDetail rest_detail = page(text, {}, 32767);
  const auto& rest = std::get<FieldTextPage>(*rest_detail.page);
  EXPECT_EQ(rest.text,
            "\xe2\x82\xac"
            "tail");
  EXPECT_EQ(rest.next_offset, std::nullopt);
}

TEST(FieldDetailPage, RefusesAnOffsetInsideACharacterOrPastTheEnd) {
  // Four bytes: a two-byte character, then b and c. The literal is split because b and c are hex
  // digits and would be read as part of the escape before them.
  const Value text = Value::string(
      "\xc3\xa6"
      "bc");
  // Offset 1 is the character's second byte; 5 is one beyond the end position, 4.
  for (const std::uint32_t offset : {1u, 5u}) {
    SCOPED_TRACE(offset);
    const auto d = field_detail_page(text, {}, offset, std::nullopt);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error(), "text page offset must be a UTF-8 byte boundary within the value");
  }
  EXPECT_TRUE(field_detail_page(text, {}, 2, std::nullopt).has_value());
}

TEST(FieldDetailPage, PagesAListByItems) {
  struct Case {
    std::string name;
    std::uint32_t offset;
    std::optional<std::uint32_t> limit;
    std::size_t items;
    std::optional<std::uint32_t> next;
  };
  // Without a limit a page holds 100 items, and a larger limit is cut to 128. Limit 0 gives no
  // next offset: handing back 0 again would keep a reader on the same page for ever.
  const std::vector<Case> cases = {
      {"no limit", 0, std::nullopt, 100, 100},
      {"limit 500", 0, 500, 128, 128},
      {"limit 0", 0, 0, 0, std::nullopt},
      {"last page", 950, std::nullopt, 50, std::nullopt},
      {"past the end", 1000, std::nullopt, 0, std::nullopt},
  };
  const Value list = integers(1000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FieldDetail d = page(list, {}, c.offset, c.limit);
    const auto& p = std::get<FieldListPage>(*d.page);
    EXPECT_EQ(p.total_items, 1000u);
    EXPECT_EQ(p.items.size(), c.items);
    EXPECT_EQ(p.next_offset, c.next);
    if (!p.items.empty()) {
      EXPECT_EQ(cell_json(p.items[0]), R"({"state":"value","value":{"type":"int64","value":")" +
                                           std::to_string(c.offset) + R"("}})");
    }
  }
}

TEST(FieldDetailPage, StopsAPageBeforeItsItemsPassTheirBytes) {
  // There are more items than the limit of 128, so a page that ends earlier was ended by the size
  // of its items.
  std::vector<Value> items(200, Value::string(std::string(4000, 's')));
  const FieldDetail d = page(Value::list(std::move(items)), {}, 0, 128);
  const auto& p = std::get<FieldListPage>(*d.page);
  ASSERT_FALSE(p.items.empty());
  // 4,000 characters plus 54 bytes of JSON around them. 48 such cells come to 194,592 bytes; a
  // 49th would make 198,646.
  EXPECT_EQ(cell_json(p.items[0]).size(), 4054u);
  EXPECT_EQ(p.items.size(), 48u);
  EXPECT_EQ(p.next_offset, 48u);
}

TEST(FieldDetailPage, PagesAMapInKeyOrder) {
  std::vector<engine::PropEntry> entries;
  for (int i = 0; i < 150; ++i) {
    // Padding makes key order agree with number order: k002 sorts before k010, while k2 would sort
    // after k10.
    entries.push_back({fmt::format("k{:03}", i), Value::int64(i)});
  }
  const Value map = Value::map(engine::prop_map_from_pairs(std::move(entries)));
  const FieldDetail first_detail = page(map, {}, 0);
  const auto& first = std::get<FieldMapPage>(*first_detail.page);
  EXPECT_EQ(first.total_items, 150u);
  ASSERT_EQ(first.entries.size(), 100u);
  EXPECT_EQ(first.entries[0].key, "k000");
  EXPECT_EQ(first.next_offset, 100u);
  const FieldDetail second_detail = page(map, {}, 100);
  const auto& second = std::get<FieldMapPage>(*second_detail.page);
  ASSERT_EQ(second.entries.size(), 50u);
  EXPECT_EQ(second.entries[0].key, "k100");
  EXPECT_EQ(second.next_offset, std::nullopt);

  // One key that is too long refuses the whole page, although the entry "a" would fit. The limit
  // is inclusive: 4,096 bytes pass below.
  const Value long_key = Value::map(engine::prop_map_from_pairs(
      {{"a", Value::int64(1)}, {std::string(4097, 'k'), Value::int64(2)}}));
  const auto refused = field_detail_page(long_key, {}, 0, std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "map key exceeds 4096 byte addressable limit");
  const Value fitting_key = Value::map(engine::prop_map_from_pairs(
      {{"a", Value::int64(1)}, {std::string(4096, 'k'), Value::int64(2)}}));
  EXPECT_TRUE(field_detail_page(fitting_key, {}, 0, std::nullopt).has_value());
}

TEST(FieldDetailPage, WalksAPathOfKeysAndIndexes) {
  const Value source = Value::map(engine::prop_map_from_pairs(
      {{"list", Value::list({Value::int64(5), Value::string("x")})}, {"n", Value::int64(1)}}));
  using S = FieldPathSegment;
  struct Case {
    std::string name;
    std::vector<FieldPathSegment> path;
    std::string cell;
    bool paged;
  };
  // A path that leads nowhere is still a successful request, and the cell carries the outcome:
  // missing for an absent key or index, unavailable for a step that does not suit the container.
  // The text "x" gets a page even though its cell shows it in full.
  const std::vector<Case> cases = {
      {"key then index",
       {S::key("list"), S::index(1)},
       R"({"state":"value","value":{"type":"string","value":"x"}})",
       true},
      {"an index past the end", {S::key("list"), S::index(2)}, R"({"state":"missing"})", false},
      {"an absent key", {S::key("nothing")}, R"({"state":"missing"})", false},
      {"an index at a map",
       {S::index(0)},
       R"({"state":"unavailable","reason":"field path does not match this value's container type"})",
       false},
      {"a key at a list",
       {S::key("list"), S::key("a")},
       R"({"state":"unavailable","reason":"field path does not match this value's container type"})",
       false},
      {"a step into a number",
       {S::key("n"), S::index(0)},
       R"({"state":"unavailable","reason":"field path does not match this value's container type"})",
       false},
      {"a number has no page",
       {S::key("n")},
       R"({"state":"value","value":{"type":"int64","value":"1"}})",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FieldDetail d = page(source, c.path, 0);
    EXPECT_EQ(cell_json(d.cell), c.cell);
    EXPECT_EQ(d.page.has_value(), c.paged);
  }
}

}  // namespace
}  // namespace field_detail_page_tests
}  // namespace tarnel::visual
