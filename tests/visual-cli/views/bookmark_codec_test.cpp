/*
 * Checks reading and writing of a whole bookmark document. One valid bookmark is the base: the
 * serializer turns it into a tree, cases edit that tree or bring their own text, and the result
 * must decode to the expected bookmark or fail with an exact message. Because the base tree is the
 * serializer's output, a change there reaches the reading tests as well. Presentation settings and
 * predicates have tables of their own, the written form is compared with literal text, and seeded
 * random bookmarks go through the text of a saved view and back.
 */
#include "visual-cli/views/bookmark_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/json/writer.h"
#include "tests/visual-cli/views/stored_document_cases.h"
#include "visual-cli/views/catalog_codec.h"

namespace tarnel::server {
namespace bookmark_codec_tests {
namespace {

namespace json = engine::json;
using visual::Bookmark;
using visual::BookmarkFocus;
using visual::BookmarkLayout;
using visual::BookmarkMember;
using visual::BookmarkPosition;
using visual::BookmarkReference;
using visual::BookmarkRelation;
using visual::BookmarkSource;
using visual::LayoutKernel;
using visual::NodeHandle;
using visual::PresentationSettings;
using visual::SubsetFilter;
using visual::SubsetPredicate;

using stored_document_cases::tree;

// Stands before messages about the document's shape. Messages of the rule check, such as
// "unsupported bookmark version", come without it, so a case also shows which of the two stages
// refused the document.
const std::string kMalformed(kBookmarkMalformedPrefix);

// The generation is the same "g" that the session-only source of the valid bookmark carries.
BookmarkMember handle(std::uint32_t node) {
  return BookmarkMember{BookmarkMember::Handle{NodeHandle{"g", node}}};
}

// A version 2 bookmark that passes the rule check: two members on a session-only source, one
// relation between them, no calculations and no channels set.
Bookmark valid_bookmark() {
  Bookmark b;
  b.version = visual::kBookmarkVersion;
  b.source = BookmarkSource{BookmarkSource::SessionOnly{"g", "in-memory graph"}};
  b.members = {handle(0), handle(1)};
  // The 0 and 1 in the second and third place are positions in `members`, so the list above needs
  // at least two entries.
  b.relations = {BookmarkRelation{0, 0, 1, "KNOWS", std::string(64, 'a')}};
  b.predicates = {SubsetFilter{"f1", true, SubsetPredicate{SubsetPredicate::Type{{"Person"}}}}};
  b.caption_by = "name";
  b.highlighted = {BookmarkReference::type("Person")};
  b.selected = {BookmarkReference::member(1)};
  b.focus = BookmarkFocus{BookmarkFocus::Fit{}};
  // Member 0 is the seed, and both members have a position. References name members by their
  // index, as in `relations`.
  b.layout = BookmarkLayout{LayoutKernel::Force,
                            LayoutKernel::Force,
                            BookmarkReference::member(0),
                            {BookmarkPosition{BookmarkReference::member(0), 1.0f, 2.0f},
                             BookmarkPosition{BookmarkReference::member(1), -3.5f, 4.0f}}};
  // Both are set although they hold nothing: a version 2 bookmark without either of them fails the
  // rule check, while an empty list and two unset channels pass.
  b.calculations = std::vector<visual::CalculationMeta>{};
  b.channels = visual::BookmarkChannels{};
  return b;
}

json::Value valid_tree() { return serialize_bookmark_to_value(valid_bookmark()); }

// The sixteen keys in declaration order, the order of the array form.
const std::vector<std::string> kKeys = {"version",  "channels",   "calculations", "source",
                                        "members",  "relations",  "predicates",   "color_by",
                                        "size_by",  "caption_by", "presentation", "highlighted",
                                        "selected", "focus",      "layout",       "derived"};

// The valid document as an array of its first `count` values (past sixteen: nulls).
json::Value valid_array(std::size_t count) {
  // The tree's own order is alphabetical, so the values have to be fetched by name to get them
  // into declaration order.
  const json::Value object = valid_tree();
  json::Array values;
  for (std::size_t i = 0; i < count; ++i) {
    // The lookup finds each of the sixteen keys because the serializer writes unset names as null,
    // and the two keys it can leave out, `channels` and `calculations`, are set in the valid
    // bookmark.
    values.push_back(i < kKeys.size() ? *object.as_object().find(kKeys[i]) : json::Value());
  }
  return json::Value(std::move(values));
}

// The document is a function, so a case builds its own fresh tree when it runs and no edit can
// leak into the next one. The type held by `expected` decides which outcome is demanded.
struct DocumentCase {
  std::string name;
  std::function<json::Value()> document;
  // The decoded document, or the message.
  std::variant<Bookmark, std::string> expected;
};

// The valid document with `key` set to the JSON text `value`.
std::function<json::Value()> with(std::string key, std::string value) {
  // Captured by value, since the function is called long after the parameters are gone. The value
  // is parsed as JSON, so `2.0` is a number and `"2"`, with its quotes, a string.
  return [key, value] {
    json::Value document = valid_tree();
    document.as_object().insert(key, tree(value));
    return document;
  };
}
std::function<json::Value()> without(std::vector<std::string> keys) {
  // Several keys can be removed at once, which lets a case show which absent key is reported
  // first: without `source` and `members` it is `source`.
  return [keys] {
    json::Value document = valid_tree();
    for (const std::string& key : keys) document.as_object().erase(key);
    return document;
  };
}
std::function<json::Value()> text(std::string document) {
  return [document] { return tree(document); };
}
// Builds the expected side from the valid bookmark, so a case spells out just the fields that its
// document changes.
Bookmark changed(const std::function<void(Bookmark&)>& edit) {
  Bookmark b = valid_bookmark();
  edit(b);
  return b;
}

void expect_document_cases(const std::vector<DocumentCase>& cases) {
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = deserialize_bookmark_from_value(c.document());
    if (const auto* message = std::get_if<std::string>(&c.expected)) {
      // A failed ASSERT leaves this function, so the cases after it in the list are not run; a
      // failed EXPECT lets them go on.
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), *message);
    } else {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(*result, std::get<Bookmark>(c.expected));
    }
  }
}

TEST(BookmarkCodec, ReadsTheDocumentObject) {
  const std::string all_keys =
      "expected one of `version`, `channels`, `calculations`, `source`, `members`, `relations`, "
      "`predicates`, `color_by`, `size_by`, `caption_by`, `presentation`, `highlighted`, "
      "`selected`, `focus`, `layout`, `derived`";
  // The shape is read before the rules are checked: 4294967296 does not fit a u32 and is
  // malformed, while 3 is well formed and merely unsupported. `channels`, `calculations` and
  // `presentation` may be absent as far as the shape goes, but may not be null. With `color_by`
  // and `focus` it is the other way round: null means unset, and leaving the key out is an error.
  const std::vector<DocumentCase> cases = {
      {"valid", valid_tree, valid_bookmark()},
      {"empty object", text("{}"), kMalformed + "missing field `version`"},
      {"null", text("null"), kMalformed + "invalid type: null, expected struct Bookmark"},
      {"a string", text(R"("b")"),
       kMalformed + "invalid type: string \"b\", expected struct Bookmark"},
      {"version 2.0", with("version", "2.0"),
       kMalformed + "invalid type: floating point `2.0`, expected u32"},
      {"version \"2\"", with("version", R"("2")"),
       kMalformed + "invalid type: string \"2\", expected u32"},
      {"version 4294967296", with("version", "4294967296"),
       kMalformed + "invalid value: integer `4294967296`, expected u32"},
      {"version 3", with("version", "3"), "unsupported bookmark version"},
      {"version 1 with calculations", with("version", "1"),
       "version 1 bookmarks cannot contain calculations or canonical channels"},
      {"the thirteen required keys only", without({"channels", "calculations", "presentation"}),
       "version 2 bookmarks require canonical channels and calculation metadata"},
      {"a version 1 document of the required keys",
       [] {
         // `without` returns a function, so the second pair of parentheses builds the tree. The
         // version 2 already in it is then replaced by 1.
         json::Value document = without({"channels", "calculations", "presentation"})();
         document.as_object().insert("version", json::Value::u64(1));
         return document;
       },
       changed([](Bookmark& b) {
         // Version 1 may hold neither calculations nor channels, so both must come back unset, not
         // empty. The absent presentation comes back as the defaults that the valid bookmark has
         // too.
         b.version = visual::kBookmarkVersionLegacy;
         b.calculations.reset();
         b.channels.reset();
       })},
      {"color_by null", with("color_by", "null"), valid_bookmark()},
      {"color_by 5", with("color_by", "5"),
       kMalformed + "invalid type: integer `5`, expected a string"},
      {"no color_by", without({"color_by"}), kMalformed + "missing field `color_by`"},
      {"presentation null", with("presentation", "null"),
       kMalformed + "invalid type: null, expected struct PresentationSettings"},
      {"no presentation", without({"presentation"}), valid_bookmark()},
      {"calculations null", with("calculations", "null"),
       kMalformed + "invalid type: null, expected a sequence"},
      {"channels null", with("channels", "null"),
       kMalformed + "invalid type: null, expected struct BookmarkChannels"},
      {"no calculations", without({"calculations"}),
       "version 2 bookmarks require canonical channels and calculation metadata"},
      {"focus null", with("focus", "null"), changed([](Bookmark& b) { b.focus.reset(); })},
      {"no focus", without({"focus"}), kMalformed + "missing field `focus`"},
      {"no source nor members", without({"source", "members"}),
       kMalformed + "missing field `source`"},
      {"no derived", without({"derived"}), kMalformed + "missing field `derived`"},
      {"members null", with("members", "null"),
       kMalformed + "invalid type: null, expected a sequence"},
      {"highlighted an object", with("highlighted", "{}"),
       kMalformed + "invalid type: map, expected a sequence"},
      {"an undefined key before a bad version",
       [] {
         // Keys are visited in sorted order. `aaa` comes before `version`, so the unknown key is
         // reported and the bad version is never reached.
         json::Value document = with("version", R"("2")")();
         document.as_object().insert("aaa", json::Value::u64(1));
         return document;
       },
       kMalformed + "unknown field `aaa`, " + all_keys},
      {"an undefined key after a bad version",
       [] {
         // `zzz` sorts behind `version`, so this time the bad version ends the reading first.
         json::Value document = with("version", R"("2")")();
         document.as_object().insert("zzz", json::Value::u64(1));
         return document;
       },
       kMalformed + "invalid type: string \"2\", expected u32"},
      {"a predicate kind 5", with("predicates", R"([{"id":"f","predicate":{"kind":5}}])"),
       kMalformed + "invalid type: integer `5`, expected variant identifier"},
      {"a layout kernel sim", with("layout", R"(["sim","geo",null,[]])"),
       kMalformed +
           "unknown variant `sim`, expected one of `auto`, `radial`, `islands`, `force`, `geo`, "
           "`simulation`"},
      {"a bad reference in selected",
       with("selected", R"([{"kind":"member","member":1,"name":"x"}])"),
       kMalformed + "unknown field `name`, expected `member`"},
      {"a bad source", with("source", R"({"kind":"x"})"),
       kMalformed + "unknown variant `x`, expected `durable` or `session-only`"},
  };
  expect_document_cases(cases);
}

TEST(BookmarkCodec, ReadsTheDocumentArray) {
  const auto array_of = [](std::size_t count) { return [count] { return valid_array(count); }; };
  // `at` is the index of the first required value that is absent, which need not be the number of
  // values given. With one value, `channels` and `calculations` at 1 and 2 may be absent, so the
  // error names 3, the place of `source`. With ten values, `presentation` at 10 is passed over and
  // `highlighted` at 11 is reported.
  const auto length = [](std::size_t at) {
    return kMalformed + "invalid length " + std::to_string(at) +
           ", expected struct Bookmark with 16 elements";
  };
  const std::vector<DocumentCase> cases = {
      {"sixteen", array_of(16), valid_bookmark()},
      {"empty", array_of(0), length(0)},
      {"one", array_of(1), length(3)},
      {"three", array_of(3), length(3)},
      {"four", array_of(4), length(4)},
      {"nine", array_of(9), length(9)},
      {"ten", array_of(10), length(11)},
      {"eleven", array_of(11), length(11)},
      {"twelve", array_of(12), length(12)},
      {"fifteen", array_of(15), length(15)},
      {"seventeen", array_of(17),
       kMalformed + "invalid length 17, expected fewer elements in array"},
      {"null channels",
       [] {
         // Index 1 is `channels`. Being optional lets it be absent from an object, but a null in
         // its place is still refused.
         json::Value document = valid_array(16);
         document.as_array()[1] = json::Value();
         return document;
       },
       kMalformed + "invalid type: null, expected struct BookmarkChannels"},
      {"null names and focus",
       [] {
         // These are the places of `color_by`, `size_by`, `caption_by` and `focus`, the four
         // top-level values that may be null.
         json::Value document = valid_array(16);
         for (std::size_t at : {7, 8, 9, 13}) document.as_array()[at] = json::Value();
         return document;
       },
       changed([](Bookmark& b) {
         // The color and size names are unset in the valid bookmark already, so nulling them
         // changes nothing on the expected side.
         b.caption_by.reset();
         b.focus.reset();
       })},
      {"a bad version first",
       [] {
         // Three values are too few as well, but the version at index 0 is read before the missing
         // `source` at 3 is noticed, so its error wins.
         json::Value document = valid_array(3);
         document.as_array()[0] = json::Value::i64(-1);
         return document;
       },
       kMalformed + "invalid value: integer `-1`, expected u32"},
  };
  expect_document_cases(cases);
}

TEST(BookmarkCodec, ReadsStoredPresentation) {
  using reader_cases::ReaderCase;
  // The expected values below differ from the defaults in one setting each, so their rows also
  // show that settings absent from the JSON keep their defaults.
  const PresentationSettings defaults;
  PresentationSettings dense;
  dense.label_density = 2.0f;
  PresentationSettings first_only;
  first_only.label_density = 0.5f;
  PresentationSettings wide;
  wide.node_size_max = 30.0f;
  PresentationSettings infinite;
  // 1e39 is above the largest finite float, about 3.4e38. It is read as infinity and not refused.
  infinite.label_density = std::numeric_limits<float>::infinity();
  // Unlike the bookmark itself, the settings skip unknown keys: the null under `zz` would be an
  // error if it were read as a setting. The array form may stop early, so `[0.5]` sets the label
  // density alone, but an eighth element is one too many.
  const ReaderCase<PresentationSettings> cases[] = {
      {"empty object", "{}", defaults},
      {"empty array", "[]", defaults},
      {"an unknown key skipped unread", R"({"label_density":2,"zz":{"legend_visible":null}})",
       dense},
      {"one number", "[0.5]", first_only},
      {"eight elements", "[1,true,false,1,4,22,true,0]",
       "invalid length 8, expected fewer elements in array"},
      {"legend_visible null", R"({"legend_visible":null})",
       "invalid type: null, expected a boolean"},
      {"edge_opacity null", R"({"edge_opacity":null})", "invalid type: null, expected f32"},
      {"node_size_max an integer", R"({"node_size_max":30})", wide},
      {"label_density 1e39", R"({"label_density":1e39})", infinite},
      {"a string", R"("x")", "invalid type: string \"x\", expected struct PresentationSettings"},
  };
  stored_document_cases::expect_tree_cases<PresentationSettings>(
      cases, deserialize_presentation_settings_from_value);
}

TEST(BookmarkCodec, ReadsStoredPredicates) {
  using reader_cases::ReaderCase;
  using List = std::vector<SubsetFilter>;
  // Shared by two rows. The first leaves `enabled` out of its JSON, so the `true` here is the
  // default that the reader must fill in.
  const SubsetFilter isolated{"h", true, SubsetPredicate{SubsetPredicate::HideIsolated{}}};
  // A filter in array form is id, enabled, predicate. `["h"]` fails with length 2 and not 1,
  // because the absent `enabled` at index 1 takes its default and the predicate at index 2 is the
  // first value really missing. Filters sharing an id are both kept, in their order.
  const ReaderCase<List> cases[] = {
      {"empty", "[]", List{}},
      {"null", "null", "invalid type: null, expected a sequence"},
      {"enabled by default and extra keys skipped",
       R"([{"id":"h","note":1,"predicate":{"kind":"hide-isolated","x":[1]}}])", List{isolated}},
      {"two filters with one id",
       R"([["h",false,["hide-isolated"]],["h",true,{"kind":"hide-isolated"}]])",
       List{SubsetFilter{"h", false, SubsetPredicate{SubsetPredicate::HideIsolated{}}}, isolated}},
      {"only an id", R"([["h"]])",
       "invalid length 2, expected struct SubsetFilter with 3 elements"},
      {"kind 5", R"([{"id":"h","predicate":{"kind":5}}])",
       "invalid type: integer `5`, expected variant identifier"},
      {"four values", R"([["h",true,["hide-isolated"],1]])",
       "invalid length 4, expected fewer elements in array"},
      {"a body its kind refuses", R"([{"id":"h","predicate":{"kind":"type"}}])",
       "missing field `node_types`"},
  };
  stored_document_cases::expect_tree_cases<List>(cases, deserialize_bookmark_predicates_from_value);
}

TEST(BookmarkCodec, WritesTheStoredForm) {
  Bookmark b = valid_bookmark();
  // 0.1 has no exact float. The nearest one, widened to double, prints as 0.10000000149011612,
  // which is the text looked for below; writing 0.1 instead would fail the test.
  b.presentation.label_density = 0.1f;
  b.color_by = "age";
  b.channels = visual::BookmarkChannels{visual::FieldRef::property("age"), std::nullopt};
  const json::Value written = serialize_bookmark_to_value(b);
  std::vector<std::string> keys;
  // Collected in the tree's own order, which is alphabetical and not the declaration order of the
  // array form.
  for (const auto& [key, value] : written.as_object()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"calculations", "caption_by", "channels", "color_by",
                                            "derived", "focus", "highlighted", "layout", "members",
                                            "predicates", "presentation", "relations", "selected",
                                            "size_by", "source", "version"}));
  const std::string text = json::to_json_text(written);
  EXPECT_NE(text.find(R"("label_density":0.10000000149011612)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("size_by":null)"), std::string::npos) << text;
  EXPECT_NE(
      text.find(R"("channels":{"color_field":{"kind":"property","name":"age"},"size_field":null})"),
      std::string::npos)
      << text;
  // The text looked for ends inside the positions list, so it covers the first position. Whole
  // numbers keep their decimal point: `1.0`, not `1`.
  EXPECT_NE(
      text.find(
          R"("layout":{"kernel_chosen":"force","kernel_requested":"force","positions":[{"reference":{"kind":"member","member":0},"x":1.0,"y":2.0})"),
      std::string::npos)
      << text;
  // Reading back compares the whole bookmark, including the parts that the text searches above do
  // not touch.
  EXPECT_EQ(deserialize_bookmark_from_value(written), b);

  // No channels or calculations: left out; no focus or seed: null.
  Bookmark legacy = valid_bookmark();
  // The version has to go down with the two fields: version 2 without them would be refused when
  // the tree is read back below.
  legacy.version = visual::kBookmarkVersionLegacy;
  legacy.channels.reset();
  legacy.calculations.reset();
  legacy.focus.reset();
  legacy.layout.seed.reset();
  const json::Value legacy_tree = serialize_bookmark_to_value(legacy);
  EXPECT_FALSE(legacy_tree.as_object().contains("channels"));
  EXPECT_FALSE(legacy_tree.as_object().contains("calculations"));
  // `focus` must be written even when unset, because the reader accepts null there but not a
  // missing key.
  EXPECT_EQ(*legacy_tree.as_object().find("focus"), json::Value());
  EXPECT_EQ(*legacy_tree.as_object().find("layout")->as_object().find("seed"), json::Value());
  EXPECT_EQ(deserialize_bookmark_from_value(legacy_tree), legacy);

  // A present empty list of calculations stays present.
  EXPECT_EQ(*serialize_bookmark_to_value(valid_bookmark()).as_object().find("calculations"),
            json::Value(json::Array{}));

  // A non-finite coordinate is written null and refused on reading back.
  Bookmark unbounded = valid_bookmark();
  // The serializer itself does not fail on this; the value is lost in writing, and the loss shows
  // when the tree is read.
  unbounded.layout.positions[1].x = std::numeric_limits<float>::infinity();
  const json::Value unbounded_tree = serialize_bookmark_to_value(unbounded);
  EXPECT_EQ(*unbounded_tree.as_object()
                 .find("layout")
                 ->as_object()
                 .find("positions")
                 ->as_array()[1]
                 .as_object()
                 .find("x"),
            json::Value());
  EXPECT_EQ(deserialize_bookmark_from_value(unbounded_tree).error(),
            kMalformed + "invalid type: null, expected f32");
}

// ---- random documents through the saved view's text -------------------------------------------

class RandomBookmarks {
 public:
  // One seed repeats the same bookmarks with one toolchain. Another standard library may turn the
  // generator's output into different numbers, so a failing index need not carry over.
  explicit RandomBookmarks(std::uint32_t seed) : rng_(seed) {}

  // Builds bookmarks of the right shape that may break the rules: the version can be 0 or 3, and
  // indexes can point past the members. They suit a decoder that checks the shape alone, not
  // `deserialize_bookmark_from_value`, which refuses version 3.
  Bookmark next() {
    Bookmark b;
    b.version = pick(0, 3);
    b.source = pick(0, 1) ? BookmarkSource{BookmarkSource::SessionOnly{word(), word()}}
                          : BookmarkSource{BookmarkSource::Durable{visual::SourceFingerprint{
                                word(), visual::SourceKind::File, word(), word()}}};
    // The count is drawn once, when the loop starts, and then runs down; drawing 0 leaves the list
    // empty. The loops below work the same way.
    for (std::uint32_t i = pick(0, 4); i > 0; --i) b.members.push_back(member());
    for (std::uint32_t i = pick(0, 3); i > 0; --i) {
      b.relations.push_back(BookmarkRelation{pick(0, 99), pick(0, 3), pick(0, 3), word(), word()});
    }
    for (std::uint32_t i = pick(0, 2); i > 0; --i) {
      b.predicates.push_back(SubsetFilter{
          word(), pick(0, 1) == 1,
          pick(0, 1)
              ? SubsetPredicate{SubsetPredicate::Relation{{word(), word()}}}
              : SubsetPredicate{SubsetPredicate::Category{field(), {value()}, true, false}}});
    }
    b.color_by = maybe_word();
    b.size_by = maybe_word();
    b.caption_by = maybe_word();
    b.presentation = PresentationSettings{real(), pick(0, 1) == 1, pick(0, 1) == 1, real(),
                                          real(), real(),          pick(0, 1) == 1};
    for (std::uint32_t i = pick(0, 3); i > 0; --i) b.highlighted.push_back(reference());
    for (std::uint32_t i = pick(0, 3); i > 0; --i) b.selected.push_back(reference());
    // Covers the three states of the focus: unset, which is written as null, and the two kinds of
    // value.
    switch (pick(0, 2)) {
      case 0:
        break;
      case 1:
        b.focus = BookmarkFocus{BookmarkFocus::Fit{}};
        break;
      default:
        b.focus = BookmarkFocus{BookmarkFocus::References{{reference(), reference()}}};
    }
    // The range 0 to 5 matches the six kernel names of the format. A kernel added to the enum is
    // not drawn until this range grows.
    b.layout.kernel_requested = static_cast<LayoutKernel>(pick(0, 5));
    b.layout.kernel_chosen = static_cast<LayoutKernel>(pick(0, 5));
    if (pick(0, 1)) b.layout.seed = reference();
    for (std::uint32_t i = pick(0, 4); i > 0; --i) {
      b.layout.positions.push_back(BookmarkPosition{reference(), real(), real()});
    }
    for (std::uint32_t i = pick(0, 2); i > 0; --i) {
      b.derived.push_back(
          visual::BookmarkDerivedField{word(), word(), word(), {{member(), value()}}});
    }
    // An unset list and an empty one are different documents, since the key is left out in one and
    // present in the other. Both are drawn here: half the time unset, otherwise zero to two
    // entries.
    if (pick(0, 1)) {
      b.calculations = std::vector<visual::CalculationMeta>{};
      for (std::uint32_t i = pick(0, 2); i > 0; --i) {
        b.calculations->push_back(
            visual::CalculationMeta{word(),
                                    static_cast<visual::CalculationKind>(pick(0, 1)),
                                    visual::RevisionStamp{word(), word()},
                                    word(),
                                    word(),
                                    pick(0, 1000),
                                    pick(0, 1000),
                                    {visual::CalculationField{field(), word(), word()}},
                                    word(),
                                    real(),
                                    word()});
      }
    }
    if (pick(0, 1)) {
      // The channels can be absent altogether, or present with either field null, so the null
      // inside is tested apart from the missing key.
      b.channels = visual::BookmarkChannels{pick(0, 1) ? std::optional(field()) : std::nullopt,
                                            pick(0, 1) ? std::optional(field()) : std::nullopt};
    }
    return b;
  }

 private:
  std::uint32_t pick(std::uint32_t low, std::uint32_t high) {
    // Both ends are included, and `low` must not exceed `high`.
    return std::uniform_int_distribution<std::uint32_t>(low, high)(rng_);
  }
  // The numbers are finite. An infinity would be written as null and could not come back.
  float real() { return std::uniform_real_distribution<float>(-1e6f, 1e6f)(rng_); }
  std::string word() {
    // The quote, the backslash and the control character 1 must be escaped in JSON text, so random
    // words test the escaping in both directions.
    static const std::string kLetters = "ab\"\\\x01 yZ";
    std::string out;
    // Up to six characters, and none at all for a draw of 0, so empty strings occur in ids and
    // names too. The index runs from 0 to 7 over the eight letters.
    for (std::uint32_t i = pick(0, 6); i > 0; --i) out += kLetters[pick(0, kLetters.size() - 1)];
    return out;
  }
  std::optional<std::string> maybe_word() {
    return pick(0, 1) ? std::optional(word()) : std::nullopt;
  }
  visual::FieldRef field() {
    return pick(0, 1) ? visual::FieldRef::property(word())
                      : visual::FieldRef::derived(word(), word());
  }
  visual::TypedValue value() {
    switch (pick(0, 3)) {
      case 0:
        // The integer is carried as decimal text, so it is made from a string here.
        return visual::TypedValue::int64(std::to_string(pick(0, 1'000'000)));
      case 1:
        return visual::TypedValue::string(word());
      case 2:
        // Dividing in double precision gives values that a float could not hold in general, so a
        // detour through float anywhere on the way would be noticed.
        return visual::TypedValue::float64(static_cast<double>(real()) / 7.0);
      default:
        return visual::TypedValue::list(
            {visual::TypedValue::boolean(true), visual::TypedValue::null()});
    }
  }
  BookmarkMember member() {
    return pick(0, 1) ? BookmarkMember{BookmarkMember::Key{word(), value()}}
                      : BookmarkMember{BookmarkMember::Handle{NodeHandle{word(), pick(0, 9)}}};
  }
  BookmarkReference reference() {
    // Indexes go up to 9 while a bookmark has at most four members, so many of these references
    // point at nothing. Decoding the shape does not look them up.
    return pick(0, 1) ? BookmarkReference::member(pick(0, 9)) : BookmarkReference::type(word());
  }

  // Shared by all the draws, so adding or removing a single one changes everything generated after
  // it.
  std::mt19937 rng_;
};

TEST(BookmarkCodec, RandomDocumentsComeBackThroughTheSavedViewText) {
  // The seed is fixed, so a failing index can be run again and meets the same bookmark.
  RandomBookmarks random(20261217);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const Bookmark b = random.next();
    // The bookmark is carried as a plain tree; the saved view does not need to know its type.
    const SavedView view{"v", 7, serialize_bookmark_to_value(b)};
    const auto text = encode_saved_view_capped(view);
    ASSERT_TRUE(text.has_value()) << text.error();
    // The encoder writes one view, while the reader takes a list of them, hence the brackets.
    const auto read = deserialize_saved_view_from_json("[" + *text + "]");
    ASSERT_TRUE(read.has_value()) << read.error().text();
    ASSERT_EQ(read->size(), 1u);
    // The view's reader leaves the bookmark as a tree, so decoding it is a second step with an
    // error of its own.
    const auto decoded = decode_bookmark_document((*read)[0].bookmark);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text() << "\n" << *text;
    // Floats are compared exactly. A float widened to double and written with enough digits comes
    // back unchanged, so no tolerance is needed, and a writer that rounded would fail here.
    EXPECT_EQ(*decoded, b);
  }
}

}  // namespace
}  // namespace bookmark_codec_tests
}  // namespace tarnel::server
