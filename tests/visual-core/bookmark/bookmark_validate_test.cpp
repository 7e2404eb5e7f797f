/*
 * Starts from one known good bookmark, damages a fresh copy in one way per case, and compares the
 * refusal text of bookmark_validate with the exact words expected. The good bookmark is built with
 * the real degree kernel and column builder, so its calculation metadata and its derived fields
 * agree with each other. A small wrapper turns the result into a string, where empty means
 * accepted. Further tests pin which check comes first, the largest sizes that still pass, and the
 * JSON text of members.
 */
#include "visual-core/bookmark/bookmark_validate.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/json/writer.h"
#include "visual-core/calculations/calculation_kernels.h"
#include "visual-core/calculations/calculations.h"
#include "visual-core/protocol/wire_bookmark.h"

namespace tarnel::visual {
namespace bookmark_validate_tests {
namespace {

// The generation is fixed at "g-1", the same one that valid_bookmark puts in its session-only
// source and in the calculation's input stamp. Keep the three equal when changing any of them.
BookmarkMember handle_member(std::uint32_t node) {
  return BookmarkMember{BookmarkMember::Handle{NodeHandle{"g-1", node}}};
}
BookmarkMember key_member(std::string type, std::string id) {
  return BookmarkMember{BookmarkMember::Key{std::move(type), TypedValue::string(std::move(id))}};
}

// The cases that use this source expect the mixed-members refusal, so the fingerprint must not be
// refused by itself. The last field is 64 characters of filler.
BookmarkSource durable_source() {
  return BookmarkSource{BookmarkSource::Durable{
      SourceFingerprint{"/graphs/a.trn", SourceKind::File, "0.17.7", std::string(64, 'a')}}};
}

// A session-only version 2 bookmark of three members, with a degree calculation over members 0
// and 1 stored as derived fields.
Bookmark valid_bookmark() {
  Bookmark b;
  b.version = 2;
  b.source = BookmarkSource{BookmarkSource::SessionOnly{"g-1", "in-memory graph"}};
  // Handles go with the session-only source set above. Switching only the source to durable is
  // enough to make the bookmark contradict itself, which one of the cases below does.
  b.members = {handle_member(0), handle_member(1), handle_member(2)};
  // Both optionals are set although they hold nothing yet, because version 2 is refused when
  // either one is absent.
  b.channels = BookmarkChannels{};
  b.calculations = std::vector<CalculationMeta>{};
  // Relations name nodes by position in the node list, not by identity. Here the two coincide:
  // positions 0 and 1 are nodes 0 and 1.
  const CalculationInput input{{0, 1}, {{0, 1}}};
  // Both results are dereferenced without a test, which holds only as long as this fixed input is
  // accepted and no deadline is passed.
  const auto built =
      *calculation_columns_build("calc-d", input, *degree_kernel(input, {}), "2", {});
  CalculationMeta meta;
  meta.id = "calc-d";
  meta.kind = CalculationKind::Degree;
  meta.input_stamp = {"g-1", "3"};
  meta.input_subset_revision = "2";
  meta.scope = "visible";
  // These counts restate the input above, two nodes and one relation, so they have to change
  // together with it.
  meta.node_count = 2;
  meta.edge_count = 1;
  // The field list comes from the same build as the columns copied below, so each derived field
  // finds its metadata.
  meta.fields = built.fields;
  meta.status = "ready";
  meta.elapsed_ms = 0.25;
  meta.semantics = std::string(calculation_kind_semantics(CalculationKind::Degree));
  b.calculations->push_back(meta);
  // Each column becomes one derived field. The map key supplies the calculation id and the column
  // name, and every node number is turned back into a handle member.
  for (const auto& [key, column] : built.columns) {
    BookmarkDerivedField field{key.first, key.second, column.text, {}};
    for (const auto& [node, value] : column.values) {
      field.values.emplace_back(handle_member(node), value);
    }
    b.derived.push_back(std::move(field));
  }
  return b;
}

// Returning text instead of a bool lets a failed comparison print the actual refusal. It relies on
// refusal texts never being empty.
std::string run(const Bookmark& b) {
  const auto result = bookmark_validate(b);
  return result ? std::string() : result.error();
}

TEST(BookmarkValidate, ValidDocumentsPass) {
  const Bookmark b = valid_bookmark();
  // Other tests index derived[0] and derived[1] without checking, so the fixture has to yield at
  // least two fields.
  ASSERT_GE(b.derived.size(), 2u);
  EXPECT_EQ(run(b), "");
  Bookmark legacy;
  legacy.version = 1;
  // Version 1 needs this optional to be absent. An empty list is refused as well, as the first
  // case of the next test shows.
  legacy.calculations.reset();
  legacy.color_by = "weight";
  EXPECT_EQ(run(legacy), "");
  // A version 1 bookmark has no canonical channels, so its appearance is worked out from the
  // legacy names: "weight" becomes a property reference for colour, and the unset size name stays
  // unset.
  const auto appearance = bookmark_appearance(legacy);
  ASSERT_TRUE(appearance.has_value());
  EXPECT_EQ(appearance->color_field, FieldRef::property("weight"));
  EXPECT_EQ(appearance->size_field, std::nullopt);
  EXPECT_EQ(appearance->protocol_version, 10u);
}

TEST(BookmarkValidate, EveryCheckRefusesWithItsText) {
  // The two lengths sit on either side of the name limit: 256 bytes pass and 257 are refused.
  const std::string too_long(257, 'n');
  const std::string name_256(256, 'n');
  struct Case {
    std::string name;
    // Some of the lambdas capture too_long by reference, so the cases must not outlive this test
    // body.
    std::function<void(Bookmark&)> damage;
    std::string expected;
  };
  // Where a damage breaks several rules, the expected text belongs to the check that runs first.
  // The 4 MiB caption is also far longer than a name may be, yet the size text is expected, so the
  // size is checked before the caption's length. That caption alone fills the limit, and the JSON
  // around it goes over.
  const std::vector<Case> cases = {
      {"version 1 with an empty calculation list",
       [](Bookmark& b) {
         b = Bookmark{};
         b.version = 1;
         b.calculations = std::vector<CalculationMeta>{};
       },
       "version 1 bookmarks cannot contain calculations or canonical channels"},
      {"version 1 with channels",
       [](Bookmark& b) {
         b = Bookmark{};
         b.version = 1;
         b.channels = BookmarkChannels{};
       },
       "version 1 bookmarks cannot contain calculations or canonical channels"},
      {"version 1 with a derived field",
       [](Bookmark& b) {
         // The derived fields of the valid bookmark stay in place while both optionals are
         // cleared, so they alone cause the refusal.
         b.version = 1;
         b.calculations.reset();
         b.channels.reset();
       },
       "version 1 bookmarks cannot contain calculations or canonical channels"},
      {"version 2 without channels", [](Bookmark& b) { b.channels.reset(); },
       "version 2 bookmarks require canonical channels and calculation metadata"},
      {"version 2 without calculations", [](Bookmark& b) { b.calculations.reset(); },
       "version 2 bookmarks require canonical channels and calculation metadata"},
      {"version 0", [](Bookmark& b) { b.version = 0; }, "unsupported bookmark version"},
      {"version 3", [](Bookmark& b) { b.version = 3; }, "unsupported bookmark version"},
      {"over 4 MiB", [](Bookmark& b) { b.caption_by = std::string(kBookmarkMaxBytes, 'c'); },
       "serialized value exceeds its 4194304 byte limit"},
      {"an empty channel property name",
       [](Bookmark& b) { b.channels->color_field = FieldRef::property(""); },
       "field names must contain 1–256 bytes"},
      {"a derived channel column over 256 bytes",
       [&](Bookmark& b) { b.channels->size_field = FieldRef::derived("calc-d", too_long); },
       "field names must contain 1–256 bytes"},
      {"a derived colour channel beside a legacy colour name",
       [](Bookmark& b) {
         // A derived column has no legacy name, so a colour name beside it is a contradiction. A
         // property channel is the opposite case: its legacy field must be set to the same name.
         b.channels->color_field = FieldRef::derived("calc-d", "degree");
         b.color_by = "weight";
       },
       "bookmark legacy appearance names contradict its canonical channels"},
      {"a property channel without its legacy name",
       [](Bookmark& b) { b.channels->size_field = FieldRef::property("weight"); },
       "bookmark legacy appearance names contradict its canonical channels"},
      {"a legacy name of another property",
       [](Bookmark& b) {
         // Both forms are present here and only the names differ, "weight" against "height".
         b.channels->size_field = FieldRef::property("weight");
         b.size_by = "height";
       },
       "bookmark legacy appearance names contradict its canonical channels"},
      {"a member twice in one field",
       [](Bookmark& b) { b.derived[0].values.push_back(b.derived[0].values[0]); },
       "bookmark repeats a frozen field member"},
      {"a field twice", [](Bookmark& b) { b.derived.push_back(b.derived[0]); },
       "bookmark repeats a derived field"},
      {"a field without its calculation", [](Bookmark& b) { b.calculations->clear(); },
       "derived values have no matching calculation metadata"},
      {"5,001 members", [](Bookmark& b) { b.members.assign(5001, handle_member(0)); },
       "bookmark exceeds 5000 nodes or 20000 source relations"},
      {"20,001 relations",
       [](Bookmark& b) {
         b.relations.assign(20001, BookmarkRelation{0, 0, 1, "R", std::string(64, '0')});
       },
       "bookmark exceeds 5000 nodes or 20000 source relations"},
      {"a caption of 257 bytes", [&](Bookmark& b) { b.caption_by = too_long; },
       "field name must contain 1–256 bytes"},
      {"an empty legacy colour name on version 1",
       [](Bookmark& b) {
         // A legacy name that is present but empty is refused, unlike an absent one. Legacy names
         // and captions use the text with "field name", canonical channels the one with "field
         // names".
         b = Bookmark{};
         b.version = 1;
         b.calculations.reset();
         b.color_by = "";
       },
       "field name must contain 1–256 bytes"},
      {"an empty size name matching an empty property channel",
       [](Bookmark& b) {
         b = Bookmark{};
         b.version = 1;
         b.calculations.reset();
         b.size_by = "";
       },
       "field name must contain 1–256 bytes"},
      {"a subset filter with an empty id",
       [](Bookmark& b) {
         b.predicates.push_back(SubsetFilter{"", true, {}});
       },
       "predicate ids must be unique and contain 1–128 bytes"},
      {"a presentation outside its range", [](Bookmark& b) { b.presentation.edge_opacity = 2.0f; },
       "presentation requires density and opacity in 0–1 and a finite numeric size-by range 0 < "
       "min <= max <= 64"},
      {"a durable bookmark of handles", [](Bookmark& b) { b.source = durable_source(); },
       "bookmark mixes durable keys and session handles"},
      {"a durable bookmark whose derived field holds a handle",
       [](Bookmark& b) {
         // The members are proper keys for a durable source, so the only fault left is the handle
         // in second place inside the derived fields.
         b.source = durable_source();
         b.members = {key_member("P", "a"), key_member("P", "b")};
         b.derived[0].values[0].first = key_member("P", "a");
         b.derived[0].values[1].first = handle_member(1);
         // Every remaining field gets the same key and handle pair, so the result does not hang on
         // which field is read first. This assumes two values per field, one for each node of the
         // calculation.
         for (std::size_t i = 1; i < b.derived.size(); ++i) {
           b.derived[i].values[0].first = key_member("P", "a");
           b.derived[i].values[1].first = handle_member(1);
         }
       },
       "bookmark mixes durable keys and session handles"},
      {"a session-only bookmark with a key member",
       [](Bookmark& b) { b.members.push_back(key_member("P", "a")); },
       "bookmark mixes durable keys and session handles"},
      {"33 derived fields",
       [](Bookmark& b) {
         b = Bookmark{};
         b.calculations = std::vector<CalculationMeta>{};
         b.channels = BookmarkChannels{};
         for (int i = 0; i < 33; ++i) {
           b.derived.push_back(BookmarkDerivedField{"c" + std::to_string(i), "x", "1", {}});
         }
       },
       // Columns without metadata are refused first.
       "derived values have no matching calculation metadata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages its own new bookmark, so no damage carries over to the next.
    Bookmark b = valid_bookmark();
    c.damage(b);
    EXPECT_EQ(run(b), c.expected);
  }
  // 256 bytes is the largest name that passes.
  Bookmark long_names = valid_bookmark();
  long_names.caption_by = name_256;
  // The channel and the legacy colour name are set to the same text, since a property channel
  // without its matching name would be refused for that instead of its length.
  long_names.channels->color_field = FieldRef::property(name_256);
  long_names.color_by = name_256;
  EXPECT_EQ(run(long_names), "");
}

TEST(BookmarkValidate, TheSameMemberInTwoFieldsIsNormal) {
  const Bookmark b = valid_bookmark();
  // Confirms that the fixture really shares a member between two fields. Repetition is refused
  // only within a single field.
  ASSERT_EQ(b.derived[0].values[0].first, b.derived[1].values[0].first);
  EXPECT_EQ(run(b), "");
}

TEST(BookmarkValidate, CalculationChecksComeBeforeTheDerivedBound) {
  // A derived field's calculation id over 128 bytes is already invalid calculation metadata, which
  // is checked first.
  Bookmark b = valid_bookmark();
  const std::string id_129(129, 'i');
  // The new id is written to the derived fields, the metadata and the metadata's field references,
  // so all three still match and only the length is wrong.
  for (BookmarkDerivedField& field : b.derived) field.calculation_id = id_129;
  (*b.calculations)[0].id = id_129;
  for (CalculationField& field : (*b.calculations)[0].fields) {
    // Replaces the id and keeps the column name. The cast is dereferenced directly because the
    // references built for a calculation are derived ones.
    field.field = FieldRef::derived(id_129, field.field.as<FieldRef::Derived>()->column);
  }
  EXPECT_EQ(run(b), "calculation metadata is invalid or unsupported");
}

TEST(BookmarkValidate, ExactBoundsPass) {
  Bookmark b = valid_bookmark();
  b.members.clear();
  // With 5000 members and 20000 relations both limits are reached at once. One more of either is
  // refused in the case table above.
  for (std::uint32_t i = 0; i < 5000; ++i) b.members.push_back(handle_member(i));
  // All the relations are the same record, so this also shows that repeated relations are
  // accepted.
  b.relations.assign(20000, BookmarkRelation{0, 0, 1, "R", std::string(64, '0')});
  EXPECT_EQ(run(b), "");
}

// Whole strings are compared, so key order counts too. A node id is written as a JSON number,
// while an int64 key keeps its value as a string.
TEST(BookmarkValidate, MemberTexts) {
  EXPECT_EQ(bookmark_member_text(handle_member(4)),
            R"({"kind":"handle","handle":{"generation":"g-1","node_id":4}})");
  EXPECT_EQ(bookmark_member_text(BookmarkMember{BookmarkMember::Key{"P", TypedValue::int64("1")}}),
            R"({"kind":"key","node_type":"P","key":{"type":"int64","value":"1"}})");
}

}  // namespace
}  // namespace bookmark_validate_tests
}  // namespace tarnel::visual
