/*
 * Feeds short byte strings to check_container_header and describe_first_bytes and compares what
 * comes back as text. An accepted header yields a version label; a refused one yields an error
 * whose kind and opening words are checked. The tests pass 'g.trn', quotes included, as the name
 * the messages repeat. No file is opened, since both functions take a span of bytes.
 */
#include "engine/graph/io/container/container_header.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine {
namespace container_header_tests {
namespace {

using fixtures::byte_span;

TEST(CheckContainerHeader, ReadsVersionsAndRefusesTheRest) {
  struct Case {
    const char* name;
    std::string head;
    std::string expected;  // the label, or the start of the refusal
  };
  // The byte after RGF decides: 5 and 6 are accepted, while 0, 2, 3, 4, 7 and 255 are refused with
  // differing texts. The v0 head passes its length because a constructor given just the literal
  // would stop at the zero byte and keep three characters.
  const Case cases[] = {
      {"v5", std::string("RGF\x05"), "v5"},
      {"v6", std::string("RGF\x06"), "v6"},
      {"v4", std::string("RGF\x04"),
       "Unsupported pre-0.14 bincode persistence: .trn container v4. This build reads Postcard"},
      {"v3", std::string("RGF\x03"), "Format v3 files of tarnel are not supported by this build."},
      {"zip", std::string("PK\x03\x04", 4),
       "'g.trn' is not a tarnel graph: it does not start with the .trn container magic \"RGF\" "
       "(first bytes: 50 4b 03 04). Check the path — a disk-mode graph is a directory, not a "
       "file inside it, and every .trn tarnel has ever written begins with RGF."},
      {"text", "abcd",
       "'g.trn' is not a tarnel graph: it does not start with the .trn container magic \"RGF\" "
       "(first bytes: 61 62 63 64 = \"abcd\")."},
      {"v2", std::string("RGF\x02"),
       "Unrecognized .trn container version 2 in 'g.trn'. This file was saved with an older "
       "version of tarnel. Please rebuild the graph with the current version and save again. If "
       "you no longer have the original source but can still run the old binary, open the file "
       "there and export a portable copy with g.export_csv('backup/'), then rebuild here with "
       "tarnel.from_blueprint('backup/blueprint.json')."},
      {"v0", std::string("RGF\0", 4), "Unrecognized .trn container version 0 in 'g.trn'."},
      {"v7", std::string("RGF\x07"),
       "File uses .trn container version 7, but this library only supports up to version 6. "
       "Please upgrade tarnel."},
      {"v255", std::string("RGF\xff"), "File uses .trn container version 255, but"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = check_container_header(byte_span(c.head), "'g.trn'");
    // A leading lowercase v marks an accepted case, so no refusal text in the table may begin with
    // that letter.
    if (c.expected.starts_with("v")) {
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(*result, c.expected);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, IoErrorKind::InvalidData);
      // Compares a prefix, so an entry may stop early: the v255 text ends at "but" and the rest
      // goes unchecked.
      EXPECT_TRUE(result.error().message.starts_with(c.expected)) << result.error().message;
    }
  }
}

TEST(CheckContainerHeader, FormatThreeTextNamesEveryWayForward) {
  const auto result = check_container_header(byte_span("RGF\x03"), "'g.trn'");
  ASSERT_FALSE(result);
  const std::string& text = result.error().message;
  std::size_t at = 0;
  for (const char* part :
       {"not supported by this build", "RGF v5 container",
        "Node / Relationship / Path / List / Map", "CSV, DataFrame", "0.9.x",
        "g.export_csv('backup/')", "tarnel.from_blueprint('backup/blueprint.json')"}) {
    SCOPED_TRACE(part);
    // The search starts where the previous part was found, so the parts must also come in this
    // order; one that appears only before its predecessor counts as missing.
    const auto found = text.find(part, at);
    ASSERT_NE(found, std::string::npos);
    at = found;
  }
}

TEST(DescribeFirstBytes, PrintsTextOnlyWhenAllFourArePrintable) {
  EXPECT_EQ(describe_first_bytes(byte_span(std::string("PK\x03\x04"))), "50 4b 03 04");
  // Space (20) and tilde (7e) are the two ends of printable ASCII, so both must still count as
  // text.
  EXPECT_EQ(describe_first_bytes(byte_span("a b~")), "61 20 62 7e = \"a b~\"");
  // The literal is split because a hex escape takes in all hex digits that follow, so a joined c
  // would become part of it. DEL (7f) lies just past the printable range, which drops the quoted
  // text.
  EXPECT_EQ(describe_first_bytes(byte_span("ab\x7f"
                                           "c")),
            "61 62 7f 63");
}

}  // namespace
}  // namespace container_header_tests
}  // namespace tarnel::engine
