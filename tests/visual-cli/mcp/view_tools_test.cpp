/*
 * Runs the view tools by name against a small server and checks both the answer and the session's
 * revision stamp. Text arguments go in through `run_tool`, and the outcome is either a summary,
 * whose members are compared as JSON text, or one of two kinds of failure. Arguments that cannot
 * be read give an `McpError`, while a well-formed request that the session turns down gives a tool
 * result marked as an error. In both failing cases the stamp must stay as it was, whereas a
 * successful load must move it and report the new one.
 */
#include "visual-cli/mcp/view_tools.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"
#include "tests/visual-cli/mcp/tool_runner.h"
#include "visual-cli/broadcast/broadcast_channel.h"
#include "visual-cli/mcp/tool_catalogue.h"
#include "visual-cli/mcp_output/call_tool_result.h"
#include "visual-cli/server/app_state.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/protocol/wire_record_values.h"
#include "visual-core/session/session.h"

namespace tarnel::server {
namespace view_tools_test {

using namespace tool_runner;

// Collects the titles of the nodes a summary lists as added, sorted so that the tests do not
// depend on the order of loading. A summary without an `added` member gives an empty list, but a
// listed node must have a title, since the lookup is dereferenced directly.
std::vector<std::string> added_titles(const json::Value& summary) {
  std::vector<std::string> titles;
  const json::Value* added = summary.as_object().find("added");
  if (added == nullptr) return titles;
  for (const json::Value& node : added->as_array()) {
    titles.push_back(node.as_object().find("title")->as_string());
  }
  std::sort(titles.begin(), titles.end());
  return titles;
}

// Doubled braces stand for literal ones in the format string, so node 3 gives an object with the
// server's current generation and `"node_id":3`. The generation has to be asked of the server, as
// a handle from another generation is refused.
std::string handle(const McpToolServer& server, int node_id) {
  return fmt::format(R"({{"generation":"{}","node_id":{}}})", stamp_of(server).generation, node_id);
}

}  // namespace view_tools_test

using namespace view_tools_test;

TEST(ViewStateTool, AnswersTheSessionsReportWhateverTheArguments) {
  auto server = small_server();
  // The call without arguments is the reference. The second call passes members of odd names and
  // types and must give the very same text.
  const ToolOutcome bare = run_tool(server, "view_state");
  EXPECT_EQ(tool_text(run_tool(server, "view_state", R"({"anything":[1],"expected":7})")),
            tool_text(bare));
  const json::Value state = answer_of(bare);
  EXPECT_EQ(state.as_object().size(), 22u);
  EXPECT_EQ(member(state, "stamp"),
            json::to_json_text(visual::serialize_revision_stamp_to_value(stamp_of(*server))));
  EXPECT_EQ(member(state, "connected_viewers"), "0");
  EXPECT_EQ(member(state, "layout_kernel"), R"("simulation")");
  EXPECT_EQ(member(state, "bounds"),
            R"({"max_expansion_nodes":5000,"max_query_rows":5000,"query_timeout_secs":30})");

  // The receiver is kept in a named variable so that it is still alive when the next call counts
  // the viewers. A discarded temporary would be gone by then.
  const BroadcastReceiver viewer = server->state.updates.subscribe();
  EXPECT_EQ(member(answer_of(run_tool(server, "view_state")), "connected_viewers"), "1");
}

TEST(ViewTools, EachToolLoadsThroughItsOwnRequest) {
  struct Case {
    const char* name;
    std::string tool;
    // {handle N} stands for the handle of node N in the session's generation.
    std::string arguments;
    std::string kind;
    std::vector<std::string> titles;
    std::string bound;
  };
  // Node 0 named twice is loaded and counted once. In the second case only node 3 is asked for by
  // itself, and nodes 0 and 5 come in as the ends of the relation, which makes three. A limit of 2
  // on five people returns two, still reports the total of 5 and sets `truncated`. `"params":null`
  // is accepted like a query without parameters.
  const std::vector<Case> cases = {
      {"load_nodes, one node twice",
       "load_nodes",
       R"({"handles":[{0},{0}]})",
       "search",
       {"Ada"},
       R"({"returned":1,"total":1,"truncated":false})"},
      {"load_entities, a relation brings its ends",
       "load_entities",
       R"({"nodes":[{3}],"relationships":[{"edge_id":0,"generation":"{gen}","source":{0},)"
       R"("target":{5}}]})",
       "query",
       {"Ada", "Dora", "Oslo"},
       R"({"returned":3,"total":3,"truncated":false})"},
      {"browse_type with a limit",
       "browse_type",
       R"({"node_type":"Person","limit":2})",
       "query",
       {"Ada", "Brian"},
       R"({"returned":2,"total":5,"truncated":true})"},
      {"show_cypher",
       "show_cypher",
       R"({"query":"MATCH (c:City) RETURN c","params":null})",
       "query",
       {"Lima", "Oslo"},
       R"({"returned":2,"total":2,"truncated":false})"},
      {"show_cypher with parameters",
       "show_cypher",
       R"({"query":"MATCH (p:Person) WHERE p.rank = $rank RETURN p","params":{"rank":2}})",
       "query",
       {"Chen"},
       R"({"returned":1,"total":1,"truncated":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case keeps the nodes loaded by one case from being missing in the
    // `added` list of the next.
    auto server = small_server();
    std::string arguments = c.arguments;
    // Handles can only be filled in now, because they carry the generation of the server just
    // made. For node 3 the format string yields the placeholder `{3}`. The inner loop ends because
    // the inserted text starts with a brace and a quote, so it never forms a placeholder again.
    for (int node = 0; node < 9; ++node) {
      const std::string placeholder = fmt::format("{{{}}}", node);
      for (auto at = arguments.find(placeholder); at != std::string::npos;
           at = arguments.find(placeholder)) {
        arguments.replace(at, placeholder.size(), handle(*server, node));
      }
    }
    // Replaces one occurrence only, which is enough for the table above; 5 is the length of
    // `{gen}`.
    if (auto at = arguments.find("{gen}"); at != std::string::npos) {
      arguments.replace(at, 5, stamp_of(*server).generation);
    }
    // Taken before the call, so the checks below can show that the load moved the session on and
    // that the summary carries the stamp after the change, not the one before it.
    const visual::RevisionStamp before = stamp_of(*server);
    const json::Value summary = answer_of(run_tool(server, c.tool, arguments));
    EXPECT_EQ(member(summary, "kind"), "\"" + c.kind + "\"");
    EXPECT_EQ(added_titles(summary), c.titles);
    EXPECT_EQ(member(summary, "bound"), c.bound);
    EXPECT_EQ(member(summary, "request_id"), "null");
    EXPECT_NE(stamp_of(*server), before);
    EXPECT_EQ(member(summary, "stamp"),
              json::to_json_text(visual::serialize_revision_stamp_to_value(stamp_of(*server))));
  }
}

TEST(ViewTools, ExpandCollapseAndResetWalkTheLoadedView) {
  auto server = small_server();
  const json::Value people =
      answer_of(run_tool(server, "browse_type", R"({"node_type":"Person","request_id":"p"})"));
  EXPECT_EQ(member(people, "request_id"), R"("p")");
  const std::uint32_t ada = added_slot(people, "Ada");

  // Only nodes that are new to the view are listed as added. The first expansion is narrowed to
  // one relationship and brings Acme. The second has neither direction nor relationship and lists
  // Oslo alone, since Acme is already there, so the two calls cannot change places.
  const json::Value work = answer_of(
      run_tool(server, "expand",
               fmt::format(R"({{"slot":{},"direction":"out","relationship":"WORKS_AT"}})", ada)));
  EXPECT_EQ(member(work, "kind"), R"("expand")");
  EXPECT_EQ(added_titles(work), (std::vector<std::string>{"Acme"}));

  const json::Value both =
      answer_of(run_tool(server, "expand", fmt::format(R"({{"slot":{}}})", ada)));
  EXPECT_EQ(added_titles(both), (std::vector<std::string>{"Oslo"}));

  // The unknown member `other` is ignored. A collapsed slot is still remembered: expanding it
  // again gives a message that says it was collapsed, not that the slot is unknown.
  const json::Value collapsed =
      answer_of(run_tool(server, "collapse", fmt::format(R"({{"slot":{},"other":1}})", ada)));
  EXPECT_EQ(member(collapsed, "kind"), R"("collapse")");
  EXPECT_EQ(member(collapsed, "collapsed_slots"), fmt::format("[{}]", ada));
  EXPECT_EQ(tool_text(run_tool(server, "expand", fmt::format(R"({{"slot":{}}})", ada))),
            fmt::format("slot {} was collapsed; there is nothing there to expand", ada));

  // A reset answers with the kind `collapse`, as the single collapse does. The node count is then
  // read through a separate `view_state` call, so it comes from the session and not from the
  // answer to the reset.
  const json::Value reset = answer_of(run_tool(server, "reset_view", R"({"request_id":"r"})"));
  EXPECT_EQ(member(reset, "kind"), R"("collapse")");
  EXPECT_EQ(member(reset, "request_id"), R"("r")");
  const json::Value state = answer_of(run_tool(server, "view_state"));
  EXPECT_EQ(member(state, "live_count"), "3");
}

TEST(ViewTools, MalformedArgumentsNeverReachTheSession) {
  // One server serves all cases, because none of them may change it. The single stamp comparison
  // after the loop therefore covers them together.
  auto server = small_server();
  const visual::RevisionStamp before = stamp_of(*server);
  struct Case {
    const char* name;
    std::string tool;
    std::string arguments;
    std::string message;
  };
  // An empty argument text is treated like an empty object, so both report the missing `slot`. For
  // `browse_type` a `null` type is a wrong type and fails here, while leaving the type out passes
  // this stage and is refused later by the session, as the next test shows.
  const std::vector<Case> cases = {
      {"collapse without slot", "collapse", "{}",
       "failed to deserialize parameters: missing field `slot`"},
      {"collapse without arguments", "collapse", "",
       "failed to deserialize parameters: missing field `slot`"},
      {"expand upwards", "expand", R"({"slot":0,"direction":"up"})",
       "failed to deserialize parameters: unknown variant `up`, expected one of `out`, `in`, "
       "`both`"},
      {"show_cypher without query", "show_cypher", "{}",
       "failed to deserialize parameters: missing field `query`"},
      {"browse_type with a null type", "browse_type", R"({"node_type":null})",
       "failed to deserialize parameters: invalid type: null, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolOutcome outcome = run_tool(server, c.tool, c.arguments);
    // `std::get` throws if the outcome holds the other alternative, so the kind is asserted first.
    // The code -32602 is JSON-RPC's number for invalid parameters.
    ASSERT_TRUE(std::holds_alternative<McpError>(outcome)) << tool_text(outcome);
    EXPECT_EQ(std::get<McpError>(outcome), (McpError{-32602, c.message}));
  }
  EXPECT_EQ(stamp_of(*server), before);
}

TEST(ViewTools, RefusalsAreErrorResultsAndChangeNothing) {
  auto server = small_server();
  const visual::RevisionStamp before = stamp_of(*server);
  struct Case {
    const char* name;
    std::string tool;
    std::string arguments;
    std::string text;
  };
  // These arguments can all be read, so the refusals come from carrying out the request. Slot 3 is
  // the first one past the slots of a new view, and a type left out is looked up as an empty name,
  // which is why that message ends after the blank.
  const std::vector<Case> cases = {
      {"collapse past the slots", "collapse", R"({"slot":3})", "slot 3 is not in this view"},
      {"browse an unnamed type", "browse_type", "{}", "unknown node type "},
      {"a writing statement", "show_cypher", R"({"query":"CREATE (n:Person) RETURN n"})",
       "query failed: "},
      {"a foreign handle", "load_nodes", R"({"handles":[{"generation":"old","node_id":0}]})",
       "node handle belongs to a different session generation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolOutcome outcome = run_tool(server, c.tool, c.arguments);
    EXPECT_TRUE(tool_is_error(outcome));
    // Only the start of the text is compared, which leaves the detail after `query failed: ` open.
    // If the message is shorter than the expected start, `substr` returns what there is and the
    // comparison fails without throwing.
    EXPECT_EQ(tool_text(outcome).substr(0, c.text.size()), c.text);
  }
  EXPECT_EQ(stamp_of(*server), before);
}

}  // namespace tarnel::server
