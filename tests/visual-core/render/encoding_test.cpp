/*
 * Checks how type names, member counts and link counts turn into colours, radii and widths, and
 * how calculated channels turn into lines of text. The first tests compare the C++ functions with
 * values worked out by hand. The last one sends names and counts to a script that runs the browser
 * client's module, and compares the answers with the same C++ functions, so both sides must change
 * together. Colours and constants must agree exactly there, while the logarithmic ramps have a
 * small tolerance.
 */
#include "visual-core/render/encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/fnv.h"
#include "tests/visual-core/render/client_script.h"

namespace tarnel::visual {
namespace encoding_tests {
namespace {

TEST(Fnv1a32, FoldsWholeCodeUnits) {
  // With no units there is nothing to mix in, so the result is the starting value of the hash.
  EXPECT_EQ(engine::fnv1a32(u""), 0x811c9dc5U);
  // "a": (0x811c9dc5 ^ 0x61) * 0x01000193 mod 2^32.
  EXPECT_EQ(engine::fnv1a32(u"a"), 0xe40c292cU);
  // U+00E9 is one code unit 0xE9, not the two bytes of its UTF-8 form.
  EXPECT_EQ(engine::fnv1a32(u"\u00e9"), (0x811c9dc5U ^ 0xE9U) * 0x01000193U);
}

TEST(TypeHue, IsTheHashOverUtf16UnitsModuloTen) {
  struct Case {
    std::string name;
    std::u16string units;
  };
  // Each name is given as UTF-8 bytes and again as the UTF-16 units that must be hashed. The two
  // Japanese characters are six bytes but two units, and the last name is one character but two
  // units, 0xD83D and 0xDE42. The literal is split before "e" because a hex escape takes in every
  // hex digit that follows it.
  const Case cases[] = {
      {"Person", u"Person"},
      {"person", u"person"},
      {"Company", u"Company"},
      {"\xc3\xa9", u"\u00e9"},
      {"Stra\xc3\x9f"
       "e",
       u"Stra\u00dfe"},
      {"\xe6\x97\xa5\xe6\x9c\xac", u"\u65e5\u672c"},
      {"\xf0\x9f\x99\x82", u"\U0001F642"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(type_hue(c.name), kTypeHues[engine::fnv1a32(c.units) % 10]);
  }
  // Case is not folded before hashing, so these two names get different colours.
  EXPECT_NE(type_hue("Person"), type_hue("person"));
}

// The empty name has a fixed colour of its own instead of an entry picked by hash. The scene
// helper relies on this for nodes without a type, for which it passes an empty name.
TEST(TypeHue, EmptyNameIsTheInstanceColour) { EXPECT_EQ(type_hue(""), kInstanceColor); }

TEST(TypeNodeColor, CapabilityAndSupportingFills) {
  EXPECT_EQ(type_node_color(false, false), (SceneColor{0.35, 0.65, 0.98, 0.92}));
  EXPECT_EQ(type_node_color(true, false), (SceneColor{0.98, 0.75, 0.32, 0.92}));
  // The second argument lowers the opacity alone: 0.92 x 0.45 = 0.414, whichever fill the first
  // argument selects. Computed values are compared with a tolerance of a few units in the last
  // place, stored ones exactly.
  EXPECT_DOUBLE_EQ(type_node_color(false, true)[3], 0.414);
  EXPECT_DOUBLE_EQ(type_node_color(true, true)[3], 0.414);
  EXPECT_EQ(type_node_color(true, true)[0], 0.98);
}

TEST(TypeRadius, LogarithmicRampBetweenSixAndThirtySix) {
  struct Case {
    std::uint64_t count;
    std::uint64_t largest;
    bool supporting;
    double expected;
  };
  // A supporting type is drawn at 0.6 of the size: 36 becomes 21.6, and 6 becomes 3.6, below the
  // usual minimum. Zero of zero must give the minimum and not divide zero by zero, and a count
  // above the largest stays at 36. For 9 of 99 the ratio is log 10 over log 100, one half, so the
  // radius is 21.
  const Case cases[] = {
      {1000, 1000, false, 36},
      {1000, 1000, true, 21.6},
      {0, 0, false, 6},
      {0, 0, true, 3.6},
      {0, 500, false, 6},
      {5000, 10, false, 36},
      {9, 99, false, 6 + 30 * std::log1p(9.0) / std::log1p(99.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " of " << c.largest);
    EXPECT_DOUBLE_EQ(type_radius(c.count, c.largest, c.supporting), c.expected);
  }
}

TEST(LinkWidth, LogarithmicRampBetweenHalfAndFive) {
  EXPECT_DOUBLE_EQ(link_width(1, 1), 5);
  // The ratio is log 2 over log 1001, about 0.1003, and 4.5 times that plus 0.5 gives 0.95148. The
  // next check states that number outright, so it does not depend on the formula written here.
  EXPECT_DOUBLE_EQ(link_width(1, 1000), 0.5 + 4.5 * std::log(2.0) / std::log(1001.0));
  EXPECT_NEAR(link_width(1, 1000), 0.95148, 1e-5);
  EXPECT_DOUBLE_EQ(link_width(0, 1000), 0.5);
  // A heaviest count of zero must not divide by log 1, which is zero. The link gets the full
  // width, like any count at or above the heaviest.
  EXPECT_DOUBLE_EQ(link_width(7, 0), 5);
  // Above 4294967295 both numbers are capped: the ramp of a larger count equals the cap's.
  EXPECT_DOUBLE_EQ(link_width(1ULL << 40, 1ULL << 41), 5);
  EXPECT_DOUBLE_EQ(link_width(1000, 1ULL << 40), link_width(1000, 4294967295ULL));
  // Shows that the equality above is not just two links at full width: 1000 against the cap gives
  // about 1.9.
  EXPECT_LT(link_width(1000, 1ULL << 40), 5);
}

// The numbers all differ, so a line that prints one in another's place cannot match the expected
// text.
CalculationMeta degree_calculation() {
  CalculationMeta meta;
  meta.id = "calc-1";
  meta.kind = CalculationKind::Degree;
  meta.input_stamp.revision = "17";
  meta.input_subset_revision = "4";
  meta.node_count = 1234;
  meta.edge_count = 56;
  return meta;
}

TEST(CalculationProvenanceLines, OneLinePerDistinctCalculatedChannel) {
  const std::vector<CalculationMeta> calcs = {degree_calculation()};
  const FieldRef degree = FieldRef::derived("calc-1", "degree");
  const std::string line =
      "Degree · frozen visible input · revision 17 · subset 4 · 1234 nodes · 56 relation records";
  struct Case {
    const char* label;
    ProvenanceChannel color;
    ProvenanceChannel size;
    std::vector<std::string> expected;
  };
  CalculationMeta components = degree_calculation();
  components.id = "calc-2";
  components.kind = CalculationKind::WeakComponents;
  const std::vector<CalculationMeta> both = {degree_calculation(), components};
  // Channels on the same calculated column share one line, and unset or property channels add
  // none. When the calculation is not in the list, the line falls back on the channel's own label
  // and says that the input is unavailable. The colour channel's line comes before the size
  // channel's.
  const std::vector<Case> cases = {
      {"both channels on one column", {degree, "Degree"}, {degree, "Degree"}, {line}},
      {"unset channels", {std::nullopt, ""}, {std::nullopt, ""}, {}},
      {"property channels",
       {FieldRef::property("age"), "age"},
       {FieldRef::property("age"), "age"},
       {}},
      {"size only", {FieldRef::property("age"), "age"}, {degree, "Degree"}, {line}},
      {"gone calculation",
       {FieldRef::derived("calc-9", "degree"), "Degree (gone)"},
       {degree, "Degree"},
       {"Degree (gone) · frozen input unavailable", line}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(calculation_provenance_lines(c.color, c.size, calcs), c.expected);
  }
  const std::vector<std::string> two = calculation_provenance_lines(
      {degree, "Degree"}, {FieldRef::derived("calc-2", "component"), "Component"}, both);
  ASSERT_EQ(two.size(), 2u);
  // The line opens with the name of the calculation's kind, not with the channel's label, which is
  // "Component" here.
  EXPECT_EQ(two[1],
            "Weak components · frozen visible input · revision 17 · subset 4 · 1234 nodes · 56 "
            "relation records");
}

// The client's values, as its own source module computes them (client_encoding.mjs).
std::map<std::string, std::vector<std::string>> client_rows(const std::vector<std::string>& args) {
  // The script gives one row per radius or width request, all under the same key, so storing them
  // directly in the map would keep just the last. They are gathered into one list per key instead,
  // in the order the script returns them, and the test matches that order with its case tables.
  std::map<std::string, std::vector<std::string>> rows;
  std::vector<std::string> radii;
  std::vector<std::string> widths;
  for (auto& [key, values] :
       client_script::client_script_rows("tests/visual-core/render/client_encoding.mjs", args)) {
    if (key == "radius") {
      radii.push_back(values.at(0));
    } else if (key == "width") {
      widths.push_back(values.at(0));
    } else {
      rows[key] = values;
    }
  }
  rows["radius"] = radii;
  rows["width"] = widths;
  return rows;
}

using client_script::hex_of;

void expect_color(const std::vector<std::string>& client, const SceneColor& server,
                  const std::string& label) {
  // A key missing from the rows arrives here as an empty list and fails on size before any element
  // is read. The assertion leaves this helper only, so the calling test goes on to its next
  // colour.
  ASSERT_EQ(client.size(), 4u) << label;
  // Compared without a tolerance, so the script must print enough digits for the text to read back
  // as the same double.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(std::strtod(client[i].c_str(), nullptr), server[i]) << label;
}

TEST(ClientEncoding, ConstantsAndRampsEqualTheBrowserClients) {
  // The empty name, a space, and characters of two, three and four UTF-8 bytes, where hashing
  // bytes and hashing UTF-16 units would give different results.
  std::vector<std::string> names = {"Person",
                                    "person",
                                    "Company",
                                    "",
                                    "A",
                                    "x y",
                                    "\xc3\xa9",
                                    "Stra\xc3\x9f"
                                    "e",
                                    "\xc3\x9cn\xc3\xaf"
                                    "c\xc3\xb6"
                                    "d\xc3\xa9",
                                    "\xe6\x97\xa5\xe6\x9c\xac",
                                    "\xd0\x9f\xd0\xb5\xd1\x80\xd1\x81\xd0\xbe\xd0\xbd\xd0\xb0",
                                    "\xf0\x9f\x99\x82",
                                    "caf\xc3\xa9\xf0\x9f\x8d\xb5"};
  for (int i = 0; i < 60; ++i) names.push_back("Type" + std::to_string(i));
  struct RadiusCase {
    std::uint64_t count, largest;
    bool supporting;
  };
  // Includes zero of zero, the largest count the width ramp distinguishes, and a count far above
  // its largest, so the limits are compared as well as the middle of the ramp.
  const RadiusCase radius_cases[] = {{0, 0, false},
                                     {0, 0, true},
                                     {1, 1, false},
                                     {5, 10, true},
                                     {999, 1000, false},
                                     {1000, 1000, true},
                                     {3, 4294967295ULL, false},
                                     {123456, 7, false}};
  struct WidthCase {
    std::uint64_t count, heaviest;
  };
  const WidthCase width_cases[] = {{0, 10}, {1, 1},      {1, 1000},
                                   {7, 0},  {500, 1000}, {2, 4294967295ULL}};

  std::vector<std::string> args;
  // Names travel as hex, so spaces and non-ASCII bytes do not depend on how arguments are passed.
  // The same hex text is the key under which the colour comes back.
  for (const std::string& name : names) args.push_back("n:" + hex_of(name));
  for (const RadiusCase& c : radius_cases) {
    // The case 5 of 10, supporting, becomes "r:5:10:1".
    args.push_back("r:" + std::to_string(c.count) + ":" + std::to_string(c.largest) + ":" +
                   (c.supporting ? "1" : "0"));
  }
  for (const WidthCase& c : width_cases)
    args.push_back("w:" + std::to_string(c.count) + ":" + std::to_string(c.heaviest));
  auto rows = client_rows(args);
  ASSERT_FALSE(rows.empty());

  // The length is checked by itself because the loop below follows the server's table and would
  // not notice extra entries in the client's.
  ASSERT_EQ(rows["TYPE_HUES.length"], std::vector<std::string>{"10"});
  for (std::size_t i = 0; i < kTypeHues.size(); ++i) {
    expect_color(rows["TYPE_HUES." + std::to_string(i)], kTypeHues[i], "hue table");
  }
  expect_color(rows["INSTANCE_COLOR"], kInstanceColor, "instance colour");
  expect_color(rows["TYPE_COLOR"], type_node_color(false, false), "type colour");
  expect_color(rows["CAPABILITY_COLOR"], type_node_color(true, false), "capability colour");
  // at(0) throws when the script printed no such constant, so a missing one fails the test instead
  // of reading as zero.
  const auto number = [&](const char* key) {
    return std::strtod(rows[key].at(0).c_str(), nullptr);
  };
  EXPECT_EQ(number("SUPPORTING_ALPHA"), kSupportingAlpha);
  EXPECT_DOUBLE_EQ(0.92 * number("SUPPORTING_ALPHA"), type_node_color(true, true)[3]);
  EXPECT_EQ(number("TYPE_MIN_PX"), kTypeMinPx);
  EXPECT_EQ(number("TYPE_MAX_PX"), kTypeMaxPx);
  EXPECT_EQ(number("SUPPORTING_SCALE"), kSupportingScale);
  EXPECT_EQ(number("LINK_MIN_PX"), kLinkMinPx);
  EXPECT_EQ(number("LINK_MAX_PX"), kLinkMaxPx);
  EXPECT_EQ(number("INSTANCE_RADIUS"), kInstanceRadius);

  for (const std::string& name : names) {
    expect_color(rows["hue:" + hex_of(name)], type_hue(name), "hue of '" + name + "'");
  }
  // The client's ramps use log(1 + x) where the server uses log1p: equal within rounding.
  ASSERT_EQ(rows["radius"].size(), std::size(radius_cases));
  // The size check above makes it valid to index both lists with i. Case i is compared with the
  // i-th radius row, so the arguments must stay in table order.
  for (std::size_t i = 0; i < std::size(radius_cases); ++i) {
    const RadiusCase& c = radius_cases[i];
    EXPECT_NEAR(std::strtod(rows["radius"][i].c_str(), nullptr),
                type_radius(c.count, c.largest, c.supporting), 1e-9)
        << c.count << " of " << c.largest;
  }
  ASSERT_EQ(rows["width"].size(), std::size(width_cases));
  for (std::size_t i = 0; i < std::size(width_cases); ++i) {
    const WidthCase& c = width_cases[i];
    // The tolerance is absolute, in pixels, and tiny beside widths of 0.5 to 5, so a different
    // ramp or limit would still show.
    EXPECT_NEAR(std::strtod(rows["width"][i].c_str(), nullptr), link_width(c.count, c.heaviest),
                1e-9)
        << c.count << " of " << c.heaviest;
  }
}

}  // namespace
}  // namespace encoding_tests
}  // namespace tarnel::visual
