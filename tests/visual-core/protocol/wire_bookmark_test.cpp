/*
 * Checks the JSON text of a bookmark and the byte count reported for it without keeping that text.
 * text_of produces the written form, and the tests hold wire_count_bookmark to its length, so a
 * change to the writer that the counter does not follow shows up as a size mismatch. The count is
 * a result that holds either a size or an error message, the latter once the text passes
 * kBookmarkMaxBytes.
 */
#include "visual-core/protocol/wire_bookmark.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/base/json/writer.h"

namespace tarnel::visual {
namespace wire_bookmark_tests {
namespace {

std::string text_of(const Bookmark& b) {
  return engine::json::write_compact(
      [&](engine::json::JsonWriter& w) { return wire_write_bookmark(w, b); });
}

// Fills the members whose written form is of interest and leaves predicates, color_by, size_by,
// presentation and layout at their defaults. The expected text spells those defaults out, so
// changing one of them breaks the test below.
Bookmark small_bookmark() {
  Bookmark b;
  b.source = BookmarkSource{BookmarkSource::Durable{
      SourceFingerprint{"/g.trn", SourceKind::PublishedGeneration, "0.17.7", "ab"}}};
  b.members = {BookmarkMember{BookmarkMember::Key{"P", TypedValue::int64("1")}}};
  // Relations, highlights, selection and focus refer to members by index into the members list.
  // Both ends of edge 4 are index 0, which makes it a loop on the only member.
  b.relations = {BookmarkRelation{4, 0, 0, "R", "cd"}};
  b.caption_by = "name";
  b.highlighted = {BookmarkReference::type("P")};
  b.selected = {BookmarkReference::member(0)};
  b.focus = BookmarkFocus{BookmarkFocus::References{{BookmarkReference::member(0)}}};
  // Derived values repeat the member's full key instead of its index, so each entry is written as
  // a pair of key object and typed value.
  b.derived = {BookmarkDerivedField{
      "c",
      "x",
      "3",
      {{BookmarkMember{BookmarkMember::Key{"P", TypedValue::int64("1")}}, TypedValue::null()}}}};
  // An empty list is written as [], whereas a reset optional leaves the entry out, as the version
  // 1 test shows.
  b.calculations = std::vector<CalculationMeta>{};
  // A channel without a field is written as null, not dropped.
  b.channels = BookmarkChannels{FieldRef::derived("c", "x"), std::nullopt};
  return b;
}

TEST(WireBookmark, WritesEveryMemberInStoredOrder) {
  const std::string expected =
      R"({"version":2,"channels":{"color_field":{"kind":"derived","calculation_id":"c","column":"x"},"size_field":null},)"
      R"("calculations":[],"source":{"kind":"durable","source":{"canonical_path":"/g.trn","kind":"published-generation","engine_version":"0.17.7","fingerprint":"ab"}},)"
      R"("members":[{"kind":"key","node_type":"P","key":{"type":"int64","value":"1"}}],)"
      R"("relations":[{"edge_id":4,"source_member":0,"target_member":0,"name":"R","attributes_sha256":"cd"}],)"
      R"("predicates":[],"color_by":null,"size_by":null,"caption_by":"name",)"
      R"("presentation":{"label_density":1.0,"prioritize_selected_labels":true,"prioritize_hovered_labels":false,"edge_opacity":1.0,"node_size_min":4.0,"node_size_max":22.0,"legend_visible":true},)"
      R"("highlighted":[{"kind":"type","name":"P"}],"selected":[{"kind":"member","member":0}],)"
      R"("focus":{"kind":"references","references":[{"kind":"member","member":0}]},)"
      R"("layout":{"kernel_requested":"simulation","kernel_chosen":"simulation","seed":null,"positions":[]},)"
      R"("derived":[{"calculation_id":"c","column":"x","input_subset_revision":"3","values":[[{"kind":"key","node_type":"P","key":{"type":"int64","value":"1"}},{"type":"null"}]]}]})";
  EXPECT_EQ(text_of(small_bookmark()), expected);
  // Comparing the result directly with a size also fails if the count came back as an error.
  EXPECT_EQ(wire_count_bookmark(small_bookmark()), expected.size());
}

TEST(WireBookmark, VersionOneLeavesOutChannelsAndCalculations) {
  Bookmark b;
  b.version = 1;
  b.calculations.reset();
  b.source = BookmarkSource{BookmarkSource::SessionOnly{"g-1", "why"}};
  // A default focus is the "fit" kind. It differs from a focus that is not set, which is written
  // as null.
  b.focus = BookmarkFocus{};
  const std::string text = text_of(b);
  // The prefix runs from the version straight into the source, so nothing may be written between
  // them.
  EXPECT_TRUE(text.starts_with(
      R"({"version":1,"source":{"kind":"session-only","generation":"g-1","reason":"why"},)"))
      << text;
  EXPECT_NE(text.find(R"("focus":{"kind":"fit"})"), std::string::npos) << text;
  EXPECT_EQ(text.find("channels"), std::string::npos);
  EXPECT_EQ(text.find("calculations"), std::string::npos);
}

TEST(WireBookmark, CountsUpToExactlyFourMebibytes) {
  Bookmark b;
  // The caption is set before the base is measured, so its key and quotes are already counted.
  // Each added letter c needs no escaping and then costs exactly one byte.
  b.caption_by = "";
  const std::uint64_t base = *wire_count_bookmark(b);
  b.caption_by = std::string(kBookmarkMaxBytes - base, 'c');
  // The limit is inclusive: 4 × 1024 × 1024 = 4194304 bytes still count, and one more letter gives
  // the error.
  EXPECT_EQ(wire_count_bookmark(b), kBookmarkMaxBytes);
  b.caption_by->push_back('c');
  EXPECT_EQ(wire_count_bookmark(b).error(), "serialized value exceeds its 4194304 byte limit");
}

TEST(WireBookmark, CountsEveryFormItWrites) {
  struct Case {
    std::string name;
    Bookmark bookmark;
    std::string piece;  // found in the written text
  };
  Bookmark no_focus;
  no_focus.focus.reset();
  Bookmark fit;
  fit.focus = BookmarkFocus{};
  // A coordinate that is NaN becomes null, which has a different length from a number, so the
  // counter must make the same substitution as the writer.
  Bookmark nan_x;
  nan_x.layout.positions = {BookmarkPosition{BookmarkReference::member(0),
                                             std::numeric_limits<float>::quiet_NaN(), 2.0f}};
  Bookmark session_only;
  session_only.source = BookmarkSource{BookmarkSource::SessionOnly{"g-1", "r"}};
  const Case cases[] = {
      {"no focus", no_focus, R"("focus":null,)"},
      {"fit focus", fit, R"("focus":{"kind":"fit"},)"},
      {"NaN coordinate", nan_x, R"({"reference":{"kind":"member","member":0},"x":null,"y":2.0})"},
      {"session-only source", session_only,
       R"("source":{"kind":"session-only","generation":"g-1","reason":"r"},)"},
      {"durable source", small_bookmark(),
       R"("source":{"kind":"durable","source":{"canonical_path":"/g.trn",)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = text_of(c.bookmark);
    // Finding the piece proves that the intended form was written. Without it, the size check
    // could pass on a bookmark that never took that branch.
    EXPECT_NE(text.find(c.piece), std::string::npos) << text;
    EXPECT_EQ(wire_count_bookmark(c.bookmark), text.size());
  }
}

}  // namespace
}  // namespace wire_bookmark_tests
}  // namespace tarnel::visual
