/*
 * Checks the three functions that turn package index text into records: one splits the text into
 * stanzas and fields, one reduces a relation field to package names, and one splits a maintainer
 * field into name and address. The first two tests run tables of single fields; the last parses a
 * whole text, where relation fields come out already reduced while the maintainer stays unsplit.
 */
#include "tools/package_graph/package_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::tools {
namespace package_index_tests {
namespace {

// Groups are separated by commas and alternatives by "|", so "mawk | gawk, b" gives mawk and b.
// Qualifiers, versions and bracketed lists after a name are dropped, and empty groups add nothing.
TEST(FirstAlternatives, KeepsTheFirstNameOfEachGroupOnce) {
  struct Case {
    std::string name;
    std::string field;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"plain list", "a, b,c", {"a", "b", "c"}},
      {"versions dropped", "libc6 (>= 2.36), zlib1g (= 1:1.2.13)", {"libc6", "zlib1g"}},
      {"first alternative", "mawk | gawk, b", {"mawk", "b"}},
      {"arch qualifier", "python3:any (>= 3.9), perl:native", {"python3", "perl"}},
      {"arch list and profiles", "x [amd64 i386] <!nocheck>, y", {"x", "y"}},
      {"repeated name", "a (>= 1), a (<< 2), b", {"a", "b"}},
      {"empty groups", " , a,, ", {"a"}},
      {"no blank before version", "a(>=1)", {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(first_alternatives(c.field), c.expected);
  }
}

// Without a closed bracket pair the whole field serves as the name and, lower-cased, as the
// address. Only ASCII letters are lowered: "JÖRG" becomes "jÖrg".
TEST(SplitMaintainer, SplitsNameAndLowerCasedAddress) {
  struct Case {
    std::string name;
    std::string field;
    std::string expected_name;
    std::string expected_email;
  };
  const std::vector<Case> cases = {
      {"usual", "Matthias Klose <DOKO@Debian.org>", "Matthias Klose", "doko@debian.org"},
      {"blanks", "  Team   < team@x.org >  ", "Team", "team@x.org"},
      {"address only", "<a@b.c>", "", "a@b.c"},
      {"no brackets", "Someone", "Someone", "someone"},
      {"unclosed", "Someone <a@b", "Someone <a@b", "someone <a@b"},
      {"non-ASCII kept", "Jörg Ü <JÖRG@x.de>", "Jörg Ü", "jÖrg@x.de"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MaintainerName m = split_maintainer(c.field);
    EXPECT_EQ(m.name, c.expected_name);
    EXPECT_EQ(m.email, c.expected_email);
  }
}

TEST(ParsePackageIndex, ReadsStanzasFirstOfANameWins) {
  const std::string text =
      "Package: a\n"
      "version: 1.0\n"
      "Installed-Size: 12\n"
      "Depends: b (>= 1),\n"
      " c | d\n"
      "Description: first line\n"
      " more: text that looks like a field\n"
      "\n"
      "\n"
      "Section: orphan without a name\n"
      "\n"
      "Package: b\r\n"
      "Installed-Size: 12kB\r\n"
      "Pre-Depends: a\r\n"
      "Recommends: c\r\n"
      "Section: libs\r\n"
      "Priority: optional\r\n"
      "Architecture: all\r\n"
      "Maintainer: M <m@x>\r\n"
      "\r\n"
      "Package: a\n"
      "Version: 2.0\n"
      "\n"
      "Package: c";
  // Three packages remain: the stanza without a name and the second a are dropped. The line "
  // more: ..." starts with a blank, so its colon does not make it a field, and a lone "\r\n" ends
  // a stanza as a blank line does.
  const auto packages = parse_package_index(text);
  ASSERT_EQ(packages.size(), 3u);
  EXPECT_EQ(packages[0].name, "a");
  EXPECT_EQ(packages[0].version, "1.0") << "field names match without case; the first a wins";
  EXPECT_EQ(packages[0].installed_size, 12);
  EXPECT_EQ(packages[0].depends, (std::vector<std::string>{"b", "c"}))
      << "a continuation line joins its field";
  EXPECT_EQ(packages[1].name, "b");
  EXPECT_EQ(packages[1].installed_size, 0) << "not a whole number";
  EXPECT_EQ(packages[1].pre_depends, std::vector<std::string>{"a"});
  EXPECT_EQ(packages[1].recommends, std::vector<std::string>{"c"});
  // These fields end in "\r\n" in the text, so the exact values show that the carriage return is
  // removed.
  EXPECT_EQ(packages[1].section, "libs");
  EXPECT_EQ(packages[1].priority, "optional");
  EXPECT_EQ(packages[1].architecture, "all");
  EXPECT_EQ(packages[1].maintainer, "M <m@x>");
  EXPECT_EQ(packages[2].name, "c") << "the last stanza needs no blank line";
  // An absent field is an empty string in these records.
  EXPECT_TRUE(packages[2].section.empty());
}

}  // namespace
}  // namespace package_index_tests
}  // namespace tarnel::tools
