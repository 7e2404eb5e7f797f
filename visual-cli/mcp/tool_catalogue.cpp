/*
 * Builds the table of tools for one agent session and answers lookups in it. `mcp_tool_router`
 * walks a fixed list of specs, gets an input schema for each, and stores the entry and its call
 * adapter under the tool's name. Schemas pass through two per-thread caches: the generated form
 * first, then the checked and trimmed form made from it. One unusable schema ends the build.
 * Listing and lookup read the finished server and both leave out disabled names.
 */
#include "visual-cli/mcp/tool_catalogue.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "visual-cli/mcp/export_tool.h"
#include "visual-cli/mcp/record_tools.h"
#include "visual-cli/mcp/render_tool.h"
#include "visual-cli/mcp/saved_query_tools.h"
#include "visual-cli/mcp/settings_tools.h"
#include "visual-cli/mcp/tool_call_args.h"
#include "visual-cli/mcp/tool_descriptions.h"
#include "visual-cli/mcp/view_catalog_tools.h"
#include "visual-cli/mcp/view_tools.h"

namespace tarnel::server {

namespace {

using InputSchemaOutcome = std::expected<std::shared_ptr<const json::Object>, std::string>;

// This thread's two caches: generated schemas, and the input schemas (or the reasons they are
// unusable) made from them. Each map has its own lock, held only for one lookup or one insert.
struct CatalogueSchemaCaches {
  // Not held together with `input_lock`: `arg_input_schema` drops its read lock before it calls
  // `generated_schema`, and takes its write lock after that call returns.
  std::shared_mutex generated_lock;
  // Shared pointers let a schema outlive both the lock and this thread's cache once it has been
  // handed out.
  std::map<ArgType, std::shared_ptr<const json::Value>> generated;
  std::shared_mutex input_lock;
  std::map<ArgType, InputSchemaOutcome> input;
};

// Each thread gets its own caches on its first call and loses them when it ends, so a new thread
// generates its schemas again.
CatalogueSchemaCaches& catalogue_schema_caches() {
  thread_local CatalogueSchemaCaches caches;
  return caches;
}

// Looks up under a shared lock, generates with no lock held, then inserts under an exclusive one.
std::shared_ptr<const json::Value> generated_schema(ArgType type) {
  CatalogueSchemaCaches& caches = catalogue_schema_caches();
  {
    std::shared_lock lock(caches.generated_lock);
    if (auto it = caches.generated.find(type); it != caches.generated.end()) return it->second;
  }
  auto schema = std::make_shared<const json::Value>(generate_arg_schema(type));
  std::unique_lock lock(caches.generated_lock);
  // `try_emplace` keeps an entry that is already there, so the stored pointer is returned, not
  // necessarily the one just made.
  return caches.generated.try_emplace(type, std::move(schema)).first->second;
}

struct ToolSpec {
  // Also becomes the key of the route map, which holds a view. The text has to outlive each
  // server, as the string literals below do.
  std::string_view name;
  // Points at the view of the text, which is read when the router builds an entry.
  const std::string_view* description;
  // None: the tool takes no arguments.
  std::optional<ArgType> args;
  // Called once per router build, so each server gets its own adapter object.
  CallAdapter (*adapter)();
};

// A tool whose handler is built into this server: `Call` decodes and runs it.
template <auto Call>
CallAdapter handled_tool_adapter() {
  // The handler is a template argument, so each one has its own instantiation with the plain
  // function type that `ToolSpec` stores.
  return CallAdapter(Call);
}

// Registration order.
const std::array<ToolSpec, 27>& tool_specs() {
  // The array size has to equal the number of rows. An extra row does not compile, but a missing
  // one leaves a blank spec with null pointers, which the router would dereference.
  static const std::array<ToolSpec, 27> specs{{
      {"view_state", &kViewStateDescription, std::nullopt, &handled_tool_adapter<&view_state_call>},
      {"show_cypher", &kShowCypherDescription, ArgType::SharedCypher,
       &handled_tool_adapter<&show_cypher_call>},
      {"records", &kRecordsDescription, ArgType::Records, &handled_tool_adapter<&records_call>},
      {"field_detail", &kFieldDetailDescription, ArgType::FieldDetail,
       &handled_tool_adapter<&field_detail_call>},
      {"browse_type", &kBrowseTypeDescription, ArgType::SharedBrowseType,
       &handled_tool_adapter<&browse_type_call>},
      {"load_nodes", &kLoadNodesDescription, ArgType::SharedLoadNodes,
       &handled_tool_adapter<&load_nodes_call>},
      {"load_entities", &kLoadEntitiesDescription, ArgType::SharedLoadEntities,
       &handled_tool_adapter<&load_entities_call>},
      {"expand", &kExpandDescription, ArgType::SharedExpand, &handled_tool_adapter<&expand_call>},
      {"collapse", &kCollapseDescription, ArgType::SharedSlot,
       &handled_tool_adapter<&collapse_call>},
      {"highlight", &kHighlightDescription, ArgType::SharedHighlight,
       &handled_tool_adapter<&highlight_call>},
      {"focus", &kFocusDescription, ArgType::SharedFocus, &handled_tool_adapter<&focus_call>},
      {"set_appearance", &kSetAppearanceDescription, ArgType::SharedAppearance,
       &handled_tool_adapter<&set_appearance_call>},
      {"calculate", &kCalculateDescription, ArgType::SharedCalculate,
       &handled_tool_adapter<&calculate_call>},
      {"set_subset", &kSetSubsetDescription, ArgType::SharedSubset,
       &handled_tool_adapter<&set_subset_call>},
      {"set_caption", &kSetCaptionDescription, ArgType::SharedCaption,
       &handled_tool_adapter<&set_caption_call>},
      {"set_layout", &kSetLayoutDescription, ArgType::SharedLayout,
       &handled_tool_adapter<&set_layout_call>},
      {"reset_view", &kResetViewDescription, ArgType::SharedOptionsOnly,
       &handled_tool_adapter<&reset_view_call>},
      {"render", &kRenderDescription, ArgType::Render, &handled_tool_adapter<&render_call>},
      {"export_view", &kExportViewDescription, ArgType::Export,
       &handled_tool_adapter<&export_view_call>},
      {"list_saved_queries", &kListSavedQueriesDescription, std::nullopt,
       &handled_tool_adapter<&list_saved_queries_call>},
      {"run_saved_query", &kRunSavedQueryDescription, ArgType::SharedSavedQuery,
       &handled_tool_adapter<&run_saved_query_call>},
      {"list_views", &kListViewsDescription, std::nullopt, &handled_tool_adapter<&list_views_call>},
      {"save_view", &kSaveViewDescription, ArgType::SharedSaveView,
       &handled_tool_adapter<&save_view_call>},
      {"restore_view", &kRestoreViewDescription, ArgType::SharedNamedView,
       &handled_tool_adapter<&restore_view_call>},
      {"delete_view", &kDeleteViewDescription, ArgType::SharedNamedView,
       &handled_tool_adapter<&delete_view_call>},
      {"view_history", &kViewHistoryDescription, std::nullopt,
       &handled_tool_adapter<&view_history_call>},
      {"restore_history", &kRestoreHistoryDescription, ArgType::SharedHistoryRestore,
       &handled_tool_adapter<&restore_history_call>},
  }};
  return specs;
}

}  // namespace

// The checks go from the outside in, each making the next access valid. `{"type":"array"}` gives
// the reason `its root "type" is "array", not "object"`, while `{"title":"T","type":"object"}`
// comes back as `{"type":"object"}`.
std::variant<std::shared_ptr<const json::Object>, std::string> input_schema_from(
    const json::Value& generated) {
  if (!generated.is_object()) return std::string("the schema is not a JSON object");
  const json::Value* type = generated.as_object().find("type");
  if (type == nullptr) return std::string("its root has no \"type\"");
  if (!type->is_string()) return std::string("its root \"type\" is not a string");
  if (type->as_string() != "object") {
    return fmt::format("its root \"type\" is \"{}\", not \"object\"", type->as_string());
  }
  // Works on a copy because the input is the cached generated schema. Titles and descriptions of
  // nested properties stay.
  json::Object copy = generated.as_object();
  copy.erase("title");
  copy.erase("description");
  return std::make_shared<const json::Object>(std::move(copy));
}

std::expected<std::shared_ptr<const json::Object>, std::string> arg_input_schema(ArgType type) {
  CatalogueSchemaCaches& caches = catalogue_schema_caches();
  {
    std::shared_lock lock(caches.input_lock);
    if (auto it = caches.input.find(type); it != caches.input.end()) return it->second;
  }
  // The temporary pointer lives until the end of this statement, which keeps the schema alive
  // while it is being read.
  auto made = input_schema_from(*generated_schema(type));
  // Index 0 holds the schema and index 1 the reason, so the variant is turned into an `expected`
  // before it is cached.
  InputSchemaOutcome outcome =
      made.index() == 0 ? InputSchemaOutcome(std::get<0>(std::move(made)))
                        : InputSchemaOutcome(std::unexpected(std::get<1>(std::move(made))));
  std::unique_lock lock(caches.input_lock);
  return caches.input.try_emplace(type, std::move(outcome)).first->second;
}

std::shared_ptr<const json::Object> no_argument_schema() {
  // Built by the first caller; others that arrive meanwhile wait for it, as for any function-local
  // static.
  static const std::shared_ptr<const json::Object> schema = [] {
    json::Object o;
    o.insert("type", json::Value("object"));
    o.insert("properties", json::Object{});
    return std::make_shared<const json::Object>(std::move(o));
  }();
  return schema;
}

// Names the argument type and not the tool. `restore_view` and `delete_view` share a type, so both
// would give the same message.
McpError unusable_input_schema(ArgType type, std::string_view reason) {
  return McpError{kMcpInternalError,
                  fmt::format("input schema of {} is not usable: {}", arg_type_name(type), reason)};
}

McpError tool_not_available(std::string_view name) {
  return McpError{kMcpInternalError, fmt::format("tool {} is not available in this build", name)};
}

// The server stays local until the last route is in. A failure part-way discards it, along with
// the state moved into it, and the caller gets just the error.
std::expected<std::shared_ptr<McpToolServer>, McpError> mcp_tool_router(AppState state) {
  auto server = std::make_shared<McpToolServer>();
  server->state = std::move(state);
  server->routes.reserve(tool_specs().size());
  for (const ToolSpec& spec : tool_specs()) {
    std::shared_ptr<const json::Object> schema;
    if (spec.args) {
      // A type used by two tools is found in the cache the second time, so both entries point to
      // the same schema object.
      auto made = arg_input_schema(*spec.args);
      if (!made) {
        return std::unexpected(unusable_input_schema(*spec.args, made.error()));
      }
      // `made` is this loop's own copy of the cached outcome, so moving out of it does not empty
      // the cache.
      schema = std::move(*made);
    } else {
      schema = no_argument_schema();
    }
    ToolRoute route{ToolEntry{spec.name, *spec.description, std::move(schema)},
                    std::make_shared<const CallAdapter>(spec.adapter())};
    // A repeated name would replace the earlier route without an error, so names in the spec list
    // have to be unique.
    server->routes.insert_or_assign(spec.name, std::move(route));
  }
  return server;
}

std::vector<ToolEntry> list_tool_entries(const McpToolServer& server) {
  std::vector<ToolEntry> entries;
  entries.reserve(server.routes.size());
  for (const auto& [name, route] : server.routes) {
    if (server.disabled.contains(name)) continue;
    // Copies two views and a shared pointer, not the schema.
    entries.push_back(route.entry);
  }
  // The map has no defined order, so sorting makes the listing repeatable. Names are unique keys,
  // so ties cannot occur.
  std::sort(entries.begin(), entries.end(),
            [](const ToolEntry& a, const ToolEntry& b) { return a.name < b.name; });
  return entries;
}

// The pointer refers into `server.routes`, so it is valid while that server lives. Disabled names
// are tested first and give the same null as unknown ones.
const ToolRoute* find_tool_route(const McpToolServer& server, std::string_view name) {
  if (server.disabled.contains(name)) return nullptr;
  auto it = server.routes.find(name);
  return it == server.routes.end() ? nullptr : &it->second;
}

}  // namespace tarnel::server
