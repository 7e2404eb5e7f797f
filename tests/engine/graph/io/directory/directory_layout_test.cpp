/*
 * Checks how the root folder of a graph is chosen through the optional CURRENT file, and how
 * single files are probed and read. check_current_content is tested on text alone, while
 * choose_graph_root runs on real folders, where a valid name must also lead to a generation that
 * holds a metadata.json file. Error messages are compared in full, so a change of wording shows up
 * here.
 */
#include "engine/graph/io/directory/directory_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine {
namespace directory_layout_tests {
namespace {

using fixtures::FixtureDir;

struct CurrentCase {
  std::string name;
  std::string content;
  std::string expected;  // empty: accepted
};

// Text that is wrong in several ways gets the message of the first check it fails. The line feed
// comes first, then path components, the prefix, the twenty digits and finally the range. So ".."
// is reported as a path component although it also lacks the prefix, and a slash among the digits
// is not reported as a bad digit.
TEST(CurrentFile, ChecksTheGenerationNameInOrder) {
  const std::string ok = "gen_00000000000000000001";
  // Twenty digits are not enough to make a number valid: 18446744073709551615 is the largest value
  // of 64 bits, and the next one has the same length but is out of range.
  const std::vector<CurrentCase> cases = {
      {"plain name and line feed", ok + "\n", ""},
      {"largest number", "gen_18446744073709551615\n", ""},
      {"empty", "", "CURRENT must end with one newline"},
      {"no final line feed", ok, "CURRENT must end with one newline"},
      {"carriage return before the line feed", ok + "\r\n",
       "CURRENT contains an invalid generation name"},
      {"two line feeds", ok + "\n\n", "CURRENT contains an invalid generation name"},
      {"twenty nines", "gen_99999999999999999999\n", "CURRENT generation number is out of range"},
      {"one past the largest", "gen_18446744073709551616\n",
       "CURRENT generation number is out of range"},
      {"two dots", "..\n", "CURRENT contains a path component"},
      {"two dots after the prefix", "gen_..000000000000000001\n",
       "CURRENT contains a path component"},
      {"slash", "gen_0000000000/000000001\n", "CURRENT contains a path component"},
      {"backslash", "gen_0000000000\\000000001\n", "CURRENT contains a path component"},
      {"three letters", "gen\n", "CURRENT does not name a Tarnel generation"},
      {"other prefix", "generation_0001\n", "CURRENT does not name a Tarnel generation"},
      {"19 digits", "gen_0000000000000000001\n", "CURRENT contains an invalid generation name"},
      {"21 digits", "gen_000000000000000000001\n", "CURRENT contains an invalid generation name"},
      {"a letter among the digits", "gen_0000000000000000000a\n",
       "CURRENT contains an invalid generation name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto checked = check_current_content(c.content);
    if (c.expected.empty()) {
      ASSERT_TRUE(checked.has_value()) << checked.error().message;
      // The accepted name is the content without its one final line feed.
      EXPECT_EQ(*checked, c.content.substr(0, c.content.size() - 1));
    } else {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error().message, c.expected);
      EXPECT_EQ(checked.error().kind, IoErrorKind::InvalidData);
    }
  }
}

// The folder is empty and is still accepted: without CURRENT, the choice of root does not look at
// what the folder contains.
TEST(CurrentFile, WithoutItTheGivenDirectoryIsTheRoot) {
  FixtureDir dir;
  const auto root = choose_graph_root(dir.path());
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(*root, dir.path());
}

// A metadata.json is all that makes a generation complete at this point; its content and the other
// graph files are not examined.
TEST(CurrentFile, SelectsACompleteGeneration) {
  FixtureDir dir;
  const std::string name = "gen_00000000000000000001";
  dir.write("CURRENT", name + "\n");
  dir.write("generations/" + name + "/metadata.json", "{}");
  const auto root = choose_graph_root(dir.path());
  ASSERT_TRUE(root.has_value()) << root.error().message;
  EXPECT_EQ(*root, dir.path() / "generations" / name);
}

// The three ways of being incomplete share one message. Having disk_graph_meta.json does not help,
// and neither does a metadata.json that exists but is a folder.
TEST(CurrentFile, RefusesAMissingOrIncompleteGeneration) {
  const std::string name = "gen_00000000000000000002";
  const std::string expected = "CURRENT selects incomplete or missing generation " + name;
  {
    SCOPED_TRACE("missing folder");
    FixtureDir dir;
    dir.write("CURRENT", name + "\n");
    const auto root = choose_graph_root(dir.path());
    ASSERT_FALSE(root.has_value());
    EXPECT_EQ(root.error().message, expected);
  }
  {
    SCOPED_TRACE("folder without metadata.json");
    FixtureDir dir;
    dir.write("CURRENT", name + "\n");
    dir.write("generations/" + name + "/disk_graph_meta.json", "{}");
    const auto root = choose_graph_root(dir.path());
    ASSERT_FALSE(root.has_value());
    EXPECT_EQ(root.error().message, expected);
  }
  {
    SCOPED_TRACE("metadata.json that is a folder");
    FixtureDir dir;
    dir.write("CURRENT", name + "\n");
    // Writing a file x below metadata.json turns metadata.json itself into a folder.
    dir.write("generations/" + name + "/metadata.json/x", "{}");
    const auto root = choose_graph_root(dir.path());
    ASSERT_FALSE(root.has_value());
    EXPECT_EQ(root.error().message, expected);
  }
}

// The byte 0xFF cannot occur in UTF-8. The name would be invalid as well, but the encoding is
// checked first and decides the message.
TEST(CurrentFile, RefusesTextThatIsNotUtf8) {
  FixtureDir dir;
  dir.write("CURRENT", std::string("gen_\xff\n"));
  const auto root = choose_graph_root(dir.path());
  ASSERT_FALSE(root.has_value());
  EXPECT_EQ(root.error().message, "stream did not contain valid UTF-8");
}

TEST(DiskFiles, ExistenceFollowsLinksAndReadsAreWhole) {
  FixtureDir dir;
  // 70,000 bytes is more than 64 KiB (65,536), so a read that stopped after one buffer of that
  // size would come back short.
  const auto file = dir.write("a.bin", std::string(70'000, 'x'));
  EXPECT_TRUE(disk_file_exists(file));
  EXPECT_FALSE(disk_file_exists(dir.path() / "missing"));
  // The link itself exists but its target does not. Since existence is judged by the target, the
  // answer is false.
  std::filesystem::create_symlink(dir.path() / "missing", dir.path() / "dangling");
  EXPECT_FALSE(disk_file_exists(dir.path() / "dangling"));
  const auto bytes = read_disk_file(file);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->size(), 70'000u);
  const auto missing = read_disk_file(dir.path() / "missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
}

}  // namespace
}  // namespace directory_layout_tests
}  // namespace tarnel::engine
