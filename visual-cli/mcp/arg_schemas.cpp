#include "visual-cli/mcp/arg_schemas.h"

#include <string>
#include <utility>

#include "engine/base/json/record_decoder.h"
#include "visual-cli/mcp/filter_arg_reader.h"
#include "visual-cli/mcp/tool_arg_enums.h"
#include "visual-cli/mcp/tool_args.h"

namespace tarnel::server {

namespace {

thread_local std::uint64_t schema_generations_here = 0;

json::Value schema_of_type(std::string_view type) {
  json::Object o;
  o.insert("type", json::Value(type));
  return o;
}

json::Value schema_nullable(std::string_view type) {
  json::Object o;
  o.insert("type", json::Array{json::Value(type), json::Value("null")});
  return o;
}

json::Value schema_u32() {
  json::Object o;
  o.insert("type", json::Value("integer"));
  o.insert("format", json::Value("uint32"));
  o.insert("minimum", json::Value::u64(0));
  o.insert("maximum", json::Value::u64(4'294'967'295ULL));
  return o;
}

json::Value schema_u32_nullable() {
  json::Value v = schema_u32();
  v.as_object().insert("type", json::Array{json::Value("integer"), json::Value("null")});
  return v;
}

// The names of an enumeration, from the table its reader matches against.
template <class E>
json::Value schema_enum(const json::Enum<E>& table) {
  json::Array values;
  for (const std::string& name : table.names()) values.emplace_back(name);
  json::Object o;
  o.insert("type", json::Value("string"));
  o.insert("enum", std::move(values));
  return o;
}

json::Value schema_array_of(json::Value items) {
  json::Object o;
  o.insert("type", json::Value("array"));
  o.insert("items", std::move(items));
  return o;
}

json::Value schema_ref(std::string_view def) {
  json::Object o;
  o.insert("$ref", json::Value("#/$defs/" + std::string(def)));
  return o;
}

json::Value schema_nullable_ref(std::string_view def) {
  json::Object o;
  o.insert("anyOf", json::Array{schema_ref(def), schema_of_type("null")});
  return o;
}

json::Value with_default_null(json::Value schema) {
  schema.as_object().insert("default", nullptr);
  return schema;
}

// The named sub-schemas members may refer to.
json::Value expected_arg_def() {
  json::Object properties;
  properties.insert("generation", schema_of_type("string"));
  properties.insert("revision", schema_of_type("string"));
  json::Object o;
  o.insert("type", json::Value("object"));
  o.insert("properties", std::move(properties));
  o.insert("required", json::Array{json::Value("generation"), json::Value("revision")});
  return o;
}

// An object, or the same members as an array in declaration order.
json::Value handle_arg_def() {
  json::Object properties;
  properties.insert("generation", schema_of_type("string"));
  properties.insert("node_id", schema_u32());
  json::Object o;
  o.insert("type", json::Array{json::Value("object"), json::Value("array")});
  o.insert("properties", std::move(properties));
  o.insert("required", json::Array{json::Value("generation"), json::Value("node_id")});
  o.insert("prefixItems", json::Array{schema_of_type("string"), schema_u32()});
  o.insert("minItems", json::Value::u64(2));
  o.insert("maxItems", json::Value::u64(2));
  return o;
}

json::Value relation_arg_def() {
  json::Object properties;
  properties.insert("generation", schema_of_type("string"));
  properties.insert("edge_id", schema_u32());
  properties.insert("source", schema_ref("HandleArg"));
  properties.insert("target", schema_ref("HandleArg"));
  json::Object o;
  o.insert("type", json::Array{json::Value("object"), json::Value("array")});
  o.insert("properties", std::move(properties));
  o.insert("required", json::Array{json::Value("generation"), json::Value("edge_id"),
                                   json::Value("source"), json::Value("target")});
  o.insert("prefixItems", json::Array{schema_of_type("string"), schema_u32(),
                                      schema_ref("HandleArg"), schema_ref("HandleArg")});
  o.insert("minItems", json::Value::u64(4));
  o.insert("maxItems", json::Value::u64(4));
  return o;
}

// A field reference: a source property name or a canonical property/derived reference object.
json::Value field_arg_def() {
  json::Object o;
  o.insert("type", json::Array{json::Value("object"), json::Value("string")});
  return o;
}

// One type's schema being put together: its own members first, then (for `SharedArgs<T>`) the
// shared options, then the root keywords. Whether a member is required is its reader's to say: a
// member is listed under "required", in the order the members are given, when the record that
// reads it declares it required.
class SchemaBuilder {
 public:
  // The schema of the arguments `record` reads (none: the shared options alone).
  explicit SchemaBuilder(const json::detail::RecordCore* record = nullptr) : record_(record) {}

  SchemaBuilder& member(std::string_view name, json::Value schema) {
    return member_of(record_, name, std::move(schema));
  }
  SchemaBuilder& def(std::string_view name, json::Value schema) {
    defs_.insert(std::string(name), std::move(schema));
    return *this;
  }
  SchemaBuilder& shared_options() {
    const json::detail::RecordCore* options = &shared_options_record().core();
    if (!defs_.contains("ExpectedArg")) def("ExpectedArg", expected_arg_def());
    member_of(options, "expected", with_default_null(schema_nullable_ref("ExpectedArg")));
    member_of(options, "request_id", with_default_null(schema_nullable("string")));
    return *this;
  }
  SchemaBuilder& output_capture() {
    const json::detail::RecordCore* capture = &output_capture_args_record().core();
    if (!defs_.contains("ExpectedArg")) def("ExpectedArg", expected_arg_def());
    member_of(capture, "scope", schema_nullable("string"));
    member_of(capture, "expected", schema_nullable_ref("ExpectedArg"));
    member_of(capture, "subset_revision", schema_nullable("string"));
    member_of(capture, "preview_digest", schema_nullable("string"));
    member_of(capture, "include_identity", schema_of_type("boolean"));
    return *this;
  }

  json::Value finish() && {
    json::Object root;
    root.insert("$schema", json::Value(kJsonSchemaDraft));
    if (!defs_.empty()) root.insert("$defs", std::move(defs_));
    root.insert("type", json::Value("object"));
    root.insert("properties", std::move(properties_));
    if (!required_.empty()) root.insert("required", std::move(required_));
    return root;
  }

 private:
  SchemaBuilder& member_of(const json::detail::RecordCore* record, std::string_view name,
                           json::Value schema) {
    properties_.insert(std::string(name), std::move(schema));
    if (record && record->presence(name) == json::Presence::Required) required_.emplace_back(name);
    return *this;
  }

  const json::detail::RecordCore* record_;
  json::Object properties_;
  json::Array required_;
  json::Object defs_;
};

template <class R>
SchemaBuilder schema_of(const json::Record<R>& record) {
  return SchemaBuilder(&record.core());
}

json::Value build_arg_schema(ArgType type) {
  SchemaBuilder b = [type] {
    switch (type) {
      case ArgType::SharedCypher:
        return schema_of(cypher_args_record());
      case ArgType::Records:
        return schema_of(records_args_record());
      case ArgType::FieldDetail:
        return schema_of(field_detail_args_record());
      case ArgType::SharedBrowseType:
        return schema_of(browse_type_args_record());
      case ArgType::SharedLoadNodes:
        return schema_of(load_nodes_args_record());
      case ArgType::SharedLoadEntities:
        return schema_of(load_entities_args_record());
      case ArgType::SharedExpand:
        return schema_of(expand_args_record());
      case ArgType::SharedSlot:
        return schema_of(slot_args_record());
      case ArgType::SharedHighlight:
        return schema_of(highlight_args_record());
      case ArgType::SharedFocus:
        return schema_of(focus_args_record());
      case ArgType::SharedAppearance:
        return schema_of(appearance_args_record());
      case ArgType::SharedCalculate:
        return schema_of(calculate_args_record());
      case ArgType::SharedSubset:
        return schema_of(subset_args_record());
      case ArgType::SharedCaption:
        return schema_of(caption_args_record());
      case ArgType::SharedLayout:
        return schema_of(layout_args_record());
      case ArgType::SharedOptionsOnly:
        break;
      case ArgType::Render:
        return schema_of(render_args_record());
      case ArgType::Export:
        return schema_of(export_args_record());
      case ArgType::SharedSavedQuery:
        return schema_of(saved_query_args_record());
      case ArgType::SharedSaveView:
        return schema_of(save_view_args_record());
      case ArgType::SharedNamedView:
        return schema_of(named_view_args_record());
      case ArgType::SharedHistoryRestore:
        return schema_of(history_restore_args_record());
    }
    return SchemaBuilder();
  }();
  switch (type) {
    case ArgType::SharedCypher:
      b.member("query", schema_of_type("string"))
          .member("params", schema_nullable("object"))
          .shared_options();
      break;
    case ArgType::Records:
      b.def("HandleArg", handle_arg_def())
          .def("FieldArg", field_arg_def())
          .member("handles", schema_array_of(schema_ref("HandleArg")))
          .member("fields", schema_array_of(schema_of_type("string")))
          .member("field_refs",
                  [] {
                    json::Value v = schema_array_of(schema_ref("FieldArg"));
                    v.as_object().insert("type",
                                         json::Array{json::Value("array"), json::Value("null")});
                    return v;
                  }())
          .member("offset", schema_u32())
          .member("limit", schema_u32_nullable());
      break;
    case ArgType::FieldDetail:
      b.def("HandleArg", handle_arg_def())
          .member("handle", schema_ref("HandleArg"))
          .member("field", schema_of_type("string"))
          .member("path", schema_of_type("array"))
          .member("offset", schema_u32())
          .member("limit", schema_u32_nullable());
      break;
    case ArgType::SharedBrowseType:
      b.member("node_type", schema_of_type("string"))
          .member("limit", schema_u32_nullable())
          .shared_options();
      break;
    case ArgType::SharedLoadNodes:
      b.def("HandleArg", handle_arg_def())
          .member("handles", schema_array_of(schema_ref("HandleArg")))
          .shared_options();
      break;
    case ArgType::SharedLoadEntities:
      b.def("HandleArg", handle_arg_def())
          .def("RelationArg", relation_arg_def())
          .member("nodes", schema_array_of(schema_ref("HandleArg")))
          .member("relationships", schema_array_of(schema_ref("RelationArg")))
          .shared_options();
      break;
    case ArgType::SharedExpand:
      b.member("slot", schema_u32())
          .member("relationship", schema_nullable("string"))
          .member("direction", schema_enum(direction_arg_names()))
          .member("limit", schema_u32_nullable())
          .shared_options();
      break;
    case ArgType::SharedSlot:
      b.member("slot", schema_u32()).shared_options();
      break;
    case ArgType::SharedHighlight:
      b.member("slots", schema_array_of(schema_u32()))
          .member("search", schema_nullable("string"))
          .member("node_type", schema_nullable("string"))
          .member("concept", schema_enum(concept_arg_names()))
          .shared_options();
      break;
    case ArgType::SharedFocus:
      b.member("slots", schema_array_of(schema_u32())).shared_options();
      break;
    case ArgType::SharedAppearance:
      b.def("FieldArg", field_arg_def())
          .member("color_by", schema_nullable("string"))
          .member("size_by", schema_nullable("string"))
          .member("presentation", schema_nullable("object"))
          .member("color_field", schema_nullable_ref("FieldArg"))
          .member("size_field", schema_nullable_ref("FieldArg"))
          .shared_options();
      break;
    case ArgType::SharedCalculate:
      b.member("kind", schema_enum(calculation_kind_arg_names()))
          .member("calculation_id", schema_nullable("string"))
          .shared_options();
      break;
    case ArgType::SharedSubset:
      b.member("predicates", schema_array_of(schema_of_type("object"))).shared_options();
      break;
    case ArgType::SharedCaption:
      b.member("caption_by", schema_nullable("string")).shared_options();
      break;
    case ArgType::SharedLayout:
      b.member("kernel", schema_enum(kernel_arg_names()))
          .member("seed_slot", schema_u32_nullable())
          .shared_options();
      break;
    case ArgType::SharedOptionsOnly:
      b.shared_options();
      break;
    case ArgType::Render:
      b.member("target", schema_enum(render_target_arg_names()))
          .member("query", schema_nullable("string"))
          .member("params", schema_nullable("object"))
          .member("format", schema_enum(format_arg_names()))
          .member("theme", schema_enum(theme_arg_names()))
          .member("width", schema_u32_nullable())
          .member("height", schema_u32_nullable())
          .member("seed", schema_of_type("integer"))
          .member("layout", schema_nullable("string"))
          .output_capture();
      break;
    case ArgType::Export:
      b.member("format", schema_enum(export_format_arg_names())).output_capture();
      break;
    case ArgType::SharedSavedQuery:
      b.member("name", schema_of_type("string")).shared_options();
      break;
    case ArgType::SharedSaveView:
      b.member("name", schema_of_type("string"))
          .member("replace", schema_of_type("boolean"))
          .member("selected", schema_nullable("array"))
          .member("focus", schema_nullable("object"))
          .shared_options();
      break;
    case ArgType::SharedNamedView:
      b.member("name", schema_of_type("string"))
          .member("storage", schema_enum(storage_arg_names()))
          .shared_options();
      break;
    case ArgType::SharedHistoryRestore:
      b.member("id", schema_of_type("string")).shared_options();
      break;
  }
  return std::move(b).finish();
}

}  // namespace

std::string_view arg_type_name(ArgType type) {
  switch (type) {
    case ArgType::SharedCypher:
      return "SharedArgs<CypherArgs>";
    case ArgType::Records:
      return "RecordsArgs";
    case ArgType::FieldDetail:
      return "FieldDetailArgs";
    case ArgType::SharedBrowseType:
      return "SharedArgs<BrowseTypeArgs>";
    case ArgType::SharedLoadNodes:
      return "SharedArgs<LoadNodesArgs>";
    case ArgType::SharedLoadEntities:
      return "SharedArgs<LoadEntitiesArgs>";
    case ArgType::SharedExpand:
      return "SharedArgs<ExpandArgs>";
    case ArgType::SharedSlot:
      return "SharedArgs<SlotArgs>";
    case ArgType::SharedHighlight:
      return "SharedArgs<HighlightArgs>";
    case ArgType::SharedFocus:
      return "SharedArgs<FocusArgs>";
    case ArgType::SharedAppearance:
      return "SharedArgs<AppearanceArgs>";
    case ArgType::SharedCalculate:
      return "SharedArgs<CalculateArgs>";
    case ArgType::SharedSubset:
      return "SharedArgs<SubsetArgs>";
    case ArgType::SharedCaption:
      return "SharedArgs<CaptionArgs>";
    case ArgType::SharedLayout:
      return "SharedArgs<LayoutArgs>";
    case ArgType::SharedOptionsOnly:
      return "SharedOptions";
    case ArgType::Render:
      return "RenderArgs";
    case ArgType::Export:
      return "ExportArgs";
    case ArgType::SharedSavedQuery:
      return "SharedArgs<SavedQueryArgs>";
    case ArgType::SharedSaveView:
      return "SharedArgs<SaveViewArgs>";
    case ArgType::SharedNamedView:
      return "SharedArgs<NamedViewArgs>";
    case ArgType::SharedHistoryRestore:
      return "SharedArgs<HistoryRestoreArgs>";
  }
  return "?";
}

json::Value shared_args_schema() {
  ++schema_generations_here;
  return build_arg_schema(ArgType::SharedOptionsOnly);
}

json::Value generate_arg_schema(ArgType type) {
  ++schema_generations_here;
  return build_arg_schema(type);
}

std::uint64_t arg_schema_generations() { return schema_generations_here; }

}  // namespace tarnel::server
