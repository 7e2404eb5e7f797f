/*
 * Checks the exact JSON text written for a launch: member order, number formatting, string
 * escaping and the absence of line breaks.
 */
#include "visual-core/session/launch_info.h"

#include <gtest/gtest.h>

namespace tarnel::visual {
namespace launch_info_tests {
namespace {

TEST(LaunchInfoJson, FiveMembersInOrderOnOneLine) {
  struct Case {
    const char* name;
    LaunchInfo info;
    std::string expected;
  };
  // The expected texts are raw strings, so \n in them is a backslash and a letter, as JSON needs.
  // 65535 and 4294967295 are the largest 16-bit and 32-bit unsigned values and must print without
  // a sign.
  const Case cases[] = {
      {"a served graph",
       {"http://127.0.0.1:8765/", 8765, 4242, "graphs/g.trn", "http://127.0.0.1:8765/mcp"},
       R"({"url":"http://127.0.0.1:8765/","port":8765,"pid":4242,"graph":"graphs/g.trn",)"
       R"("mcp":"http://127.0.0.1:8765/mcp"})"},
      {"largest port and pid, a label that needs escapes",
       {"http://127.0.0.1:65535/", 65535, 4'294'967'295u, "a \"b\"\n\\c",
        "http://127.0.0.1:65535/mcp"},
       R"({"url":"http://127.0.0.1:65535/","port":65535,"pid":4294967295,)"
       R"("graph":"a \"b\"\n\\c","mcp":"http://127.0.0.1:65535/mcp"})"},
      {"empty texts", {"", 0, 0, "", ""}, R"({"url":"","port":0,"pid":0,"graph":"","mcp":""})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = launch_info_json(c.info);
    // Stops the row before the result is dereferenced.
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.expected);
    // This matters most for the label holding a real newline, which must come out escaped.
    EXPECT_EQ(text->find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace launch_info_tests
}  // namespace tarnel::visual
