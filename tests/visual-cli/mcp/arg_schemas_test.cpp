#include "visual-cli/mcp/arg_schemas.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/base/json/record_decoder.h"
#include "visual-cli/mcp/filter_arg_reader.h"
#include "visual-cli/mcp/shared_options.h"
#include "visual-cli/mcp/tool_arg_enums.h"
#include "visual-cli/mcp/tool_args.h"

namespace tarnel::server {
namespace arg_schemas_tests {
namespace {

namespace json = engine::json;

// The readers behind one argument type: its own record (none for the shared options alone), and
// the groups read from the same object.
struct SchemaCase {
  ArgType type;
  const json::detail::RecordCore* record;
  bool shared;   // SharedArgs<T>: the shared options beside the record's keys
  bool capture;  // the output-capture keys beside the record's keys
};

template <class R>
const json::detail::RecordCore* core(const json::Record<R>& record) {
  return &record.core();
}

std::vector<SchemaCase> schema_cases() {
  return {
      {ArgType::SharedCypher, core(cypher_args_record()), true, false},
      {ArgType::Records, core(records_args_record()), false, false},
      {ArgType::FieldDetail, core(field_detail_args_record()), false, false},
      {ArgType::SharedBrowseType, core(browse_type_args_record()), true, false},
      {ArgType::SharedLoadNodes, core(load_nodes_args_record()), true, false},
      {ArgType::SharedLoadEntities, core(load_entities_args_record()), true, false},
      {ArgType::SharedExpand, core(expand_args_record()), true, false},
      {ArgType::SharedSlot, core(slot_args_record()), true, false},
      {ArgType::SharedHighlight, core(highlight_args_record()), true, false},
      {ArgType::SharedFocus, core(focus_args_record()), true, false},
      {ArgType::SharedAppearance, core(appearance_args_record()), true, false},
      {ArgType::SharedCalculate, core(calculate_args_record()), true, false},
      {ArgType::SharedSubset, core(subset_args_record()), true, false},
      {ArgType::SharedCaption, core(caption_args_record()), true, false},
      {ArgType::SharedLayout, core(layout_args_record()), true, false},
      {ArgType::SharedOptionsOnly, nullptr, true, false},
      {ArgType::Render, core(render_args_record()), false, true},
      {ArgType::Export, core(export_args_record()), false, true},
      {ArgType::SharedSavedQuery, core(saved_query_args_record()), true, false},
      {ArgType::SharedSaveView, core(save_view_args_record()), true, false},
      {ArgType::SharedNamedView, core(named_view_args_record()), true, false},
      {ArgType::SharedHistoryRestore, core(history_restore_args_record()), true, false},
  };
}

std::set<std::string> keys_read_by(const SchemaCase& c) {
  std::set<std::string> keys;
  auto add = [&keys](const json::detail::RecordCore& record) {
    keys.insert(record.names().begin(), record.names().end());
  };
  if (c.record) add(*c.record);
  if (c.shared) add(shared_options_record().core());
  if (c.capture) add(output_capture_args_record().core());
  return keys;
}

TEST(ArgSchemas, DescribeExactlyTheKeysTheirReadersRead) {
  const auto cases = schema_cases();
  ASSERT_EQ(cases.size(), kArgTypeCount);
  for (const SchemaCase& c : cases) {
    SCOPED_TRACE(std::string(arg_type_name(c.type)));
    const json::Value schema = generate_arg_schema(c.type);
    std::set<std::string> described;
    for (const auto& [key, member] : schema.as_object().find("properties")->as_object()) {
      described.insert(key);
    }
    EXPECT_EQ(described, keys_read_by(c));
  }
}

TEST(ArgSchemas, RequireWhatTheirReadersRequire) {
  for (const SchemaCase& c : schema_cases()) {
    SCOPED_TRACE(std::string(arg_type_name(c.type)));
    const json::Value schema = generate_arg_schema(c.type);
    std::set<std::string> required;
    if (const json::Value* listed = schema.as_object().find("required")) {
      for (const json::Value& key : listed->as_array()) required.insert(key.as_string());
    }
    std::set<std::string> expected;
    if (c.record) {
      for (const std::string& key : c.record->names()) {
        if (c.record->presence(key) == json::Presence::Required) expected.insert(key);
      }
    }
    EXPECT_EQ(required, expected);
  }
  // The order is the members' own: a named view lists its name first.
  const json::Value named = generate_arg_schema(ArgType::SharedNamedView);
  const json::Array& required = named.as_object().find("required")->as_array();
  ASSERT_EQ(required.size(), 2u);
  EXPECT_EQ(required[0].as_string(), "name");
  EXPECT_EQ(required[1].as_string(), "storage");
}

TEST(ArgSchemas, ListTheNamesTheirReadersMatch) {
  struct EnumCase {
    ArgType type;
    std::string key;
    std::vector<std::string> names;
  };
  const EnumCase cases[] = {
      {ArgType::SharedExpand, "direction", direction_arg_names().names()},
      {ArgType::SharedHighlight, "concept", concept_arg_names().names()},
      {ArgType::SharedLayout, "kernel", kernel_arg_names().names()},
      {ArgType::SharedCalculate, "kind", calculation_kind_arg_names().names()},
      {ArgType::SharedNamedView, "storage", storage_arg_names().names()},
      {ArgType::Render, "target", render_target_arg_names().names()},
      {ArgType::Render, "format", format_arg_names().names()},
      {ArgType::Render, "theme", theme_arg_names().names()},
      {ArgType::Export, "format", export_format_arg_names().names()},
  };
  for (const EnumCase& c : cases) {
    SCOPED_TRACE(std::string(arg_type_name(c.type)) + " " + c.key);
    const json::Value schema = generate_arg_schema(c.type);
    const json::Value* member = schema.as_object().find("properties")->as_object().find(c.key);
    ASSERT_NE(member, nullptr);
    std::vector<std::string> listed;
    for (const json::Value& name : member->as_object().find("enum")->as_array()) {
      listed.push_back(name.as_string());
    }
    EXPECT_EQ(listed, c.names);
  }
}

}  // namespace
}  // namespace arg_schemas_tests
}  // namespace tarnel::server
