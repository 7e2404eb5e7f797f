/*
 * Checks how bookmark references, focus values, layout kernels and layouts are read from JSON, and
 * how references are written back. The reading tests share one shape: a table pairs a JSON text
 * with either the expected value or the exact error text, and a shared helper runs the table
 * against one deserializer. Layouts are built from kernels, references and positions, so the
 * smaller readers are covered first and their messages reappear unchanged in the larger ones. The
 * last test goes the other way, from value to JSON and back.
 */
#include "visual-cli/views/bookmark_layout_codec.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/writer.h"
#include "tests/visual-cli/views/stored_document_cases.h"

namespace tarnel::server {
namespace bookmark_layout_codec_tests {
namespace {

namespace json = engine::json;
using visual::BookmarkFocus;
using visual::BookmarkLayout;
using visual::BookmarkPosition;
using visual::BookmarkReference;
using visual::LayoutKernel;

using reader_cases::ReaderCase;
using stored_document_cases::expect_tree_cases;

const BookmarkReference kMember3 = BookmarkReference::member(3);
const BookmarkReference kPerson = BookmarkReference::type("Person");

// The tagged object and the positional array are two spellings of the same value, and in the
// object the keys may come in any order. Fields are checked against the chosen kind, so `name` is
// unknown on a member even though it is valid on a type.
TEST(BookmarkLayoutCodec, ReadsAReference) {
  // Lengths in the messages count what follows the tag: ["member"] reports length 0 and
  // ["member",1,2] reports length 2. An empty array has no tag at all, so it fails as a missing
  // `kind` instead. The member number must be a JSON integer from 0 to 4294967295; 4294967296 and
  // -1 are invalid values, while 2.0 is an invalid type even though it is whole.
  const ReaderCase<BookmarkReference> cases[] = {
      {"member object", R"({"kind":"member","member":3})", kMember3},
      {"member first", R"({"member":3,"kind":"member"})", kMember3},
      {"member array", R"(["member",3])", kMember3},
      {"type array", R"(["type","Person"])", kPerson},
      {"type object", R"({"kind":"type","name":"Person"})", kPerson},
      {"largest member", R"(["member",4294967295])", BookmarkReference::member(4'294'967'295u)},
      {"member too large", R"(["member",4294967296])",
       "invalid value: integer `4294967296`, expected u32"},
      {"member negative", R"({"kind":"member","member":-1})",
       "invalid value: integer `-1`, expected u32"},
      {"member 2.0", R"({"kind":"member","member":2.0})",
       "invalid type: floating point `2.0`, expected u32"},
      {"member a string", R"({"kind":"member","member":"1"})",
       "invalid type: string \"1\", expected u32"},
      {"name a number", R"({"kind":"type","name":1})",
       "invalid type: integer `1`, expected a string"},
      {"extra key on a member", R"({"kind":"member","member":1,"name":"x"})",
       "unknown field `name`, expected `member`"},
      {"extra key on a type", R"({"kind":"type","name":"x","member":1})",
       "unknown field `member`, expected `name`"},
      {"no member", R"({"kind":"member"})", "missing field `member`"},
      {"no name", R"({"kind":"type"})", "missing field `name`"},
      {"tag only", R"(["member"])",
       "invalid length 0, expected struct variant BookmarkReference::Member with 1 element"},
      {"type tag only", R"(["type"])",
       "invalid length 0, expected struct variant BookmarkReference::Type with 1 element"},
      {"two fields", R"(["member",1,2])", "invalid length 2, expected 1 element in sequence"},
      {"no kind", R"({"member":1})", "missing field `kind`"},
      {"empty array", "[]", "missing field `kind`"},
      {"kind a number", R"({"kind":0,"member":1})",
       "invalid type: integer `0`, expected variant identifier"},
      {"tag a number", R"([0,1])", "invalid type: integer `0`, expected variant identifier"},
      {"unknown kind", R"({"kind":"node","member":1})",
       "unknown variant `node`, expected `member` or `type`"},
      {"null", "null", "invalid type: null, expected internally tagged enum BookmarkReference"},
      {"a string", R"("member")",
       "invalid type: string \"member\", expected internally tagged enum BookmarkReference"},
  };
  expect_tree_cases<BookmarkReference>(cases, deserialize_bookmark_reference_from_value);
}

TEST(BookmarkLayoutCodec, ReadsAReferenceList) {
  using List = std::vector<BookmarkReference>;
  // The two elements use different spellings, which shows that the form is chosen per element and
  // not once for the list. An empty object is not accepted in place of an empty list.
  const ReaderCase<List> cases[] = {
      {"empty", "[]", List{}},
      {"in order", R"([["type","Person"],{"kind":"member","member":3}])", List{kPerson, kMember3}},
      {"null", "null", "invalid type: null, expected a sequence"},
      {"an object", "{}", "invalid type: map, expected a sequence"},
  };
  expect_tree_cases<List>(cases, deserialize_bookmark_reference_list_from_value);
}

// A JSON null means there is no focus and yields an empty optional. An empty object is different:
// it is taken as a focus whose `kind` is missing, and fails.
TEST(BookmarkLayoutCodec, ReadsAFocus) {
  using Focus = std::optional<BookmarkFocus>;
  const BookmarkFocus fit{BookmarkFocus::Fit{}};
  // The two kinds treat surplus input differently. An object of kind `fit` ignores other keys,
  // even ones holding malformed content, while `references` rejects an unknown key. The leniency
  // stops at the array form, where ["fit",1] fails because no element may follow the tag. An empty
  // reference list is a valid focus and stays distinct from null.
  const ReaderCase<Focus> cases[] = {
      {"null", "null", Focus{}},
      {"fit", R"({"kind":"fit"})", fit},
      {"fit ignores other keys", R"({"kind":"fit","references":[{"kind":"member","member":0}]})",
       fit},
      {"fit ignores malformed keys", R"({"a":{"kind":5},"kind":"fit"})", fit},
      {"fit array", R"(["fit"])", fit},
      {"fit array with an element", R"(["fit",1])",
       "invalid length 1, expected 0 elements in sequence"},
      {"empty references", R"({"kind":"references","references":[]})",
       BookmarkFocus{BookmarkFocus::References{}}},
      {"references", R"(["references",[["member",3],["type","Person"]]])",
       BookmarkFocus{BookmarkFocus::References{{kMember3, kPerson}}}},
      {"references and an extra key", R"({"kind":"references","references":[],"x":1})",
       "unknown field `x`, expected `references`"},
      {"no references", R"({"kind":"references"})", "missing field `references`"},
      {"references tag only", R"(["references"])",
       "invalid length 0, expected struct variant BookmarkFocus::References with 1 element"},
      {"references null", R"({"kind":"references","references":null})",
       "invalid type: null, expected a sequence"},
      {"bad reference", R"({"kind":"references","references":[["member"]]})",
       "invalid length 0, expected struct variant BookmarkReference::Member with 1 element"},
      {"unknown kind", R"({"kind":"camera"})",
       "unknown variant `camera`, expected `fit` or `references`"},
      {"kind a number", R"({"kind":1})", "invalid type: integer `1`, expected variant identifier"},
      {"no kind", "{}", "missing field `kind`"},
      {"true", "true",
       "invalid type: boolean `true`, expected internally tagged enum BookmarkFocus"},
  };
  expect_tree_cases<Focus>(cases, deserialize_bookmark_focus_from_value);
}

TEST(BookmarkLayoutCodec, ReadsAKernel) {
  // A kernel is either a bare name or an object with exactly one key, the name, whose value must
  // be null. Thus {"radial":null} equals "radial", but {"radial":{}} fails because an empty map is
  // not a unit. Names must match in full, so `sim` does not stand for `simulation`.
  const ReaderCase<LayoutKernel> cases[] = {
      {"auto", R"("auto")", LayoutKernel::Auto},
      {"radial object", R"({"radial":null})", LayoutKernel::Radial},
      {"islands", R"("islands")", LayoutKernel::Islands},
      {"force", R"("force")", LayoutKernel::Force},
      {"geo", R"("geo")", LayoutKernel::Geo},
      {"simulation", R"("simulation")", LayoutKernel::Simulation},
      {"sim", R"("sim")",
       "unknown variant `sim`, expected one of `auto`, `radial`, `islands`, `force`, `geo`, "
       "`simulation`"},
      {"empty object under the name", R"({"radial":{}})", "invalid type: map, expected unit"},
      {"a value under the name", R"({"radial":1})", "invalid type: integer `1`, expected unit"},
      {"no key", "{}", "invalid value: map, expected map with a single key"},
      {"two keys", R"({"force":null,"geo":null})",
       "invalid value: map, expected map with a single key"},
      {"a number", "3", "invalid type: integer `3`, expected string or map"},
      {"null", "null", "invalid type: null, expected string or map"},
  };
  expect_tree_cases<LayoutKernel>(cases, deserialize_layout_kernel_from_value);
}

// Here y is written as the integer -2, yet it must compare equal to the float -2.0 in the expected
// layout.
const std::string kPosition = R"({"reference":["member",0],"x":1.5,"y":-2})";

// Object keys are visited in byte order and the first fault ends the read: `kernel_chosen` sorts
// before `kernel_requested`, so the bad name `sim` is reported and the 5 is not. Missing fields
// are reported in declaration order instead, which is why an empty object names
// `kernel_requested`.
TEST(BookmarkLayoutCodec, ReadsALayout) {
  const BookmarkPosition at0{BookmarkReference::member(0), 1.5f, -2.0f};
  // The requested and chosen kernels differ on purpose, so a reader that swapped the two fields
  // would fail. The second layout uses one kernel for both and leaves the seed empty.
  const BookmarkLayout seeded{LayoutKernel::Auto, LayoutKernel::Force, kPerson, {at0}};
  const BookmarkLayout unseeded{LayoutKernel::Geo, LayoutKernel::Geo, std::nullopt, {}};
  // Builds the expected layout for the cases that vary only x. Integers round to the nearest
  // float: 16777217 is 2^24 + 1, halfway between 16777216 and 16777218, and the tie goes to the
  // even neighbour, 16777216.
  const auto with_x = [](float x) {
    return BookmarkLayout{LayoutKernel::Geo,
                          LayoutKernel::Geo,
                          std::nullopt,
                          {BookmarkPosition{BookmarkReference::member(0), x, 0.0f}}};
  };
  // Takes raw JSON text, not a parsed position, so that malformed positions can be placed inside
  // an otherwise valid layout. Any error is then caused by the position alone.
  const auto layout_with_position = [](const std::string& position) {
    return R"({"kernel_requested":"geo","kernel_chosen":"geo","seed":null,"positions":[)" +
           position + "]}";
  };
  // Layouts and positions carry no tag, so their array lengths count every element: a layout needs
  // four and a position three. The seed may be null but its key must be present, since leaving it
  // out is a missing field. A number too large for a float, such as 1e39, becomes infinity and is
  // not an error, whereas null is rejected for a coordinate.
  const ReaderCase<BookmarkLayout> cases[] = {
      {"object",
       R"({"kernel_requested":"auto","kernel_chosen":"force","seed":["type","Person"],"positions":[)" +
           kPosition + "]}",
       seeded},
      {"array", R"(["auto","force",{"kind":"type","name":"Person"},[[["member",0],1.5,-2]]])",
       seeded},
      {"no seed", R"({"kernel_chosen":"geo","kernel_requested":"geo","positions":[]})",
       "missing field `seed`"},
      {"null seed",
       R"({"kernel_chosen":"geo","kernel_requested":"geo","positions":[],"seed":null})", unseeded},
      {"nothing", "{}", "missing field `kernel_requested`"},
      {"no positions", R"({"kernel_chosen":"geo","kernel_requested":"geo","seed":null})",
       "missing field `positions`"},
      {"an undefined key",
       R"({"kernel_chosen":"geo","kernel_requested":"geo","positions":[],"seed":null,"zoom":1})",
       "unknown field `zoom`, expected one of `kernel_requested`, `kernel_chosen`, `seed`, "
       "`positions`"},
      {"first fault in byte order", R"({"kernel_chosen":"sim","kernel_requested":5})",
       "unknown variant `sim`, expected one of `auto`, `radial`, `islands`, `force`, `geo`, "
       "`simulation`"},
      {"three values", R"(["geo","geo",null])",
       "invalid length 3, expected struct BookmarkLayout with 4 elements"},
      {"five values", R"(["geo","geo",null,[],1])",
       "invalid length 5, expected fewer elements in array"},
      {"null", "null", "invalid type: null, expected struct BookmarkLayout"},
      {"x an integer", layout_with_position(R"({"reference":["member",0],"x":3,"y":0})"),
       with_x(3.0f)},
      {"x an integer rounded once",
       layout_with_position(R"({"reference":["member",0],"x":16777217,"y":0})"),
       with_x(16777216.0f)},
      // 2^60 + 2^36 + 1 is just above the midpoint of two floats; through a double it would land
      // on the midpoint and round down to 2^60.
      {"x an integer rounded once to float",
       layout_with_position(R"({"reference":["member",0],"x":1152921573326323713,"y":0})"),
       with_x(1152921642045800448.0f)},
      {"x beyond the float range",
       layout_with_position(R"({"reference":["member",0],"x":1e39,"y":0})"),
       with_x(std::numeric_limits<float>::infinity())},
      {"x null", layout_with_position(R"({"reference":["member",0],"x":null,"y":0})"),
       "invalid type: null, expected f32"},
      {"y a string", layout_with_position(R"({"reference":["member",0],"x":0,"y":"1"})"),
       "invalid type: string \"1\", expected f32"},
      {"no y", layout_with_position(R"({"reference":["member",0],"x":0})"), "missing field `y`"},
      {"an undefined position key",
       layout_with_position(R"({"reference":["member",0],"x":0,"y":0,"z":0})"),
       "unknown field `z`, expected one of `reference`, `x`, `y`"},
      {"position of two values", layout_with_position(R"([["member",0],0])"),
       "invalid length 2, expected struct BookmarkPosition with 3 elements"},
      {"position of four values", layout_with_position(R"([["member",0],0,0,0])"),
       "invalid length 4, expected fewer elements in array"},
      {"position a number", layout_with_position("7"),
       "invalid type: integer `7`, expected struct BookmarkPosition"},
      {"positions null",
       R"({"kernel_chosen":"geo","kernel_requested":"geo","positions":null,"seed":null})",
       "invalid type: null, expected a sequence"},
  };
  expect_tree_cases<BookmarkLayout>(cases, deserialize_bookmark_layout_from_value);
}

TEST(BookmarkLayoutCodec, WritesReferencesThatReadBack) {
  // Covers one reference of each kind, since the two are written with different field names.
  for (const BookmarkReference& reference : {kMember3, kPerson}) {
    const json::Value written = serialize_bookmark_reference_to_value(reference);
    EXPECT_EQ(deserialize_bookmark_reference_from_value(written), reference);
  }
  // The exact text is checked as well because a round trip alone would still pass if writer and
  // reader changed a field name together. Stored bookmarks depend on these names. The writer emits
  // the object form, though the reader accepts arrays too.
  EXPECT_EQ(json::to_json_text(serialize_bookmark_reference_to_value(kMember3)),
            R"({"kind":"member","member":3})");
  EXPECT_EQ(json::to_json_text(serialize_bookmark_reference_to_value(kPerson)),
            R"({"kind":"type","name":"Person"})");
}

}  // namespace
}  // namespace bookmark_layout_codec_tests
}  // namespace tarnel::server
