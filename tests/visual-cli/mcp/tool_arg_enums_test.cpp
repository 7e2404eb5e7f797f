/*
 * Checks the enum arguments of the tools from three sides: the spelling and order of their names,
 * their agreement with the core enums, and the way a value is read from buffered content or from a
 * parsed tree. Small helpers turn literals into trees and name lists, and a result into text, so
 * that values and refusals compare as plain data. The order of names counts, because the refusal
 * messages list the accepted names in that same order.
 */
#include "visual-cli/mcp/tool_arg_enums.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/json/content_source.h"
#include "engine/base/json/reader.h"
#include "visual-cli/request/render_settings_reader.h"
#include "visual-cli/request/request_enums.h"

namespace tarnel::server {
namespace tool_arg_enums_tests {
namespace {

namespace json = engine::json;

// The refusal's text, or a marker that no refusal came.
template <class R>
std::string refusal_text(const R& result) {
  // error() is read only when no value is present, so an unexpected success shows up as a text
  // mismatch in the table.
  return result.has_value() ? std::string("<accepted>") : result.error().text();
}

json::Value tree(std::string_view text) {
  auto value = json::parse_value(text);
  // EXPECT does not stop the caller: a malformed literal is reported with its text, and the test
  // goes on with a default Value.
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json::Value();
}

std::vector<std::string> strings(std::initializer_list<const char*> names) {
  return {names.begin(), names.end()};
}

TEST(ToolArgEnums, ListTheirNamesInOrder) {
  EXPECT_EQ(direction_arg_names().names(), strings({"out", "in", "both"}));
  EXPECT_EQ(concept_arg_names().names(), strings({"highlighted", "selected"}));
  EXPECT_EQ(kernel_arg_names().names(),
            strings({"auto", "radial", "islands", "force", "geo", "simulation"}));
  EXPECT_EQ(calculation_kind_arg_names().names(), strings({"degree", "weak-components"}));
  EXPECT_EQ(storage_arg_names().names(), strings({"durable", "session"}));
  EXPECT_EQ(format_arg_names().names(), strings({"png", "svg"}));
  EXPECT_EQ(theme_arg_names().names(), strings({"dark", "light"}));
  EXPECT_EQ(export_format_arg_names().names(),
            strings({"graphml", "gexf", "csv", "csv-edges", "json"}));
  EXPECT_EQ(render_target_arg_names().names(), strings({"live-view", "meta", "cypher"}));
}

// Each name stands for the core value of the same name.
template <class E>
void expect_same_names(const json::Enum<E>& args, const json::Enum<E>& core) {
  for (const std::string& name : args.names()) {
    SCOPED_TRACE(name);
    // The walk goes from the argument's name to its value and from there to the core name, which
    // needs one value type E behind both tables.
    const auto arg = args.from_name(name);
    ASSERT_TRUE(arg.has_value());
    EXPECT_EQ(core.name(*arg), name);
  }
  // The loop only shows that the core knows each argument name. Equal sizes cover the other
  // direction, a core name that has no argument.
  EXPECT_EQ(args.names().size(), core.names().size());
}

// Render targets are not compared here; the literal list above and the refusals below fix them.
TEST(ToolArgEnums, StandForTheCoreValueOfTheSameName) {
  expect_same_names(direction_arg_names(), edge_direction_names());
  expect_same_names(concept_arg_names(), highlight_concept_names());
  expect_same_names(kernel_arg_names(), layout_kernel_names());
  expect_same_names(calculation_kind_arg_names(), calculation_kind_names());
  expect_same_names(storage_arg_names(), view_storage_names());
  expect_same_names(format_arg_names(), image_format_names());
  expect_same_names(theme_arg_names(), render_theme_names());
  expect_same_names(export_format_arg_names(), export_format_names());
}

TEST(ToolArgEnums, ReadFromBufferedContentTakeAnEmptyObjectUnderTheName) {
  // An empty object under the name counts as the bare name here, whereas visit_format_arg_variant
  // refuses `{"png":{}}` from a tree.
  auto content = json::parse_content(R"({"both":{}})");
  ASSERT_TRUE(content.has_value());
  json::ContentSource source(*content, json::InputKind::Content);
  EXPECT_EQ(read_direction_arg(source), DirectionArg::Both);
}

TEST(ToolArgEnums, ReadFromTheArgumentTree) {
  // A variant may be a plain string or an object with the name as its single key and null under
  // it.
  EXPECT_EQ(visit_format_arg_variant(tree(R"("svg")")), FormatArg::Svg);
  EXPECT_EQ(visit_format_arg_variant(tree(R"({"png":null})")), FormatArg::Png);
  EXPECT_EQ(visit_export_format_arg_variant(tree(R"("csv-edges")")), ExportFormatArg::CsvEdges);
  EXPECT_EQ(visit_theme_arg_variant(tree(R"({"light":null})")), ThemeArg::Light);
  EXPECT_EQ(visit_render_target_arg_variant(tree(R"("cypher")")), RenderTargetArg::Cypher);
  EXPECT_EQ(visit_kernel_arg_variant(tree(R"("simulation")")), KernelArg::Simulation);

  struct Case {
    std::string name;
    std::string message;
    std::string actual;
  };
  // Two accepted names are joined by `or`, while three and more follow `one of`.
  // `{"dark":null,"light":null}` is refused although each name is valid alone.
  const Case cases[] = {
      {"an empty object under the name", "invalid type: map, expected unit",
       refusal_text(visit_format_arg_variant(tree(R"({"png":{}})")))},
      {"an unknown format", "unknown variant `jpg`, expected `png` or `svg`",
       refusal_text(visit_format_arg_variant(tree(R"("jpg")")))},
      {"the expand target",
       "unknown variant `expand`, expected one of `live-view`, `meta`, `cypher`",
       refusal_text(visit_render_target_arg_variant(tree(R"("expand")")))},
      {"two names", "invalid value: map, expected map with a single key",
       refusal_text(visit_theme_arg_variant(tree(R"({"dark":null,"light":null})")))},
      {"a number", "invalid type: integer `3`, expected string or map",
       refusal_text(visit_kernel_arg_variant(tree("3")))},
      {"an unknown export format",
       "unknown variant `pdf`, expected one of `graphml`, `gexf`, `csv`, `csv-edges`, `json`",
       refusal_text(visit_export_format_arg_variant(tree(R"({"pdf":null})")))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual, c.message);
  }
}

}  // namespace
}  // namespace tool_arg_enums_tests
}  // namespace tarnel::server
