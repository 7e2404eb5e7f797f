/*
 * Checks how results of saved-query store jobs reach the agent and the error stream, then lists
 * and runs saved queries through the tool catalogue. A job result has two layers: the job itself
 * can fail by throwing, or it can finish and carry a store error. The tests feed both kinds to the
 * same functions and expect different treatment.
 */
#include "visual-cli/mcp/saved_query_tools.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>

#include "tests/fixtures/fixture_dir.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/visual-cli/mcp/tool_runner.h"
#include "visual-cli/saved_queries/store_operations.h"

namespace tarnel::server {
namespace saved_query_tools_test {
namespace {

using tool_runner::rpc_error_of;
using tool_runner::tool_is_error;
using tool_runner::tool_text;

// A store job that throws, run on the blocking pool as the tools run theirs.
template <class T>
StoreJobResult<T> throwing_job(std::string task) {
  // The promise turns the callback into a blocking wait. The callback holds it by reference, which
  // works because get() does not return until the value has been set.
  std::promise<StoreJobResult<T>> promise;
  run_store_job<T>(
      std::move(task), []() -> QueryStoreResult<T> { throw std::runtime_error("disk on fire"); },
      [&promise](StoreJobResult<T> result) { promise.set_value(std::move(result)); });
  return promise.get_future().get();
}

TEST(SavedQueryTools, AFailedStoreJobIsAnInternalErrorApartFromStoreErrors) {
  const ToolOutcome listed = mcp_saved_queries_outcome(throwing_job<StoreFile>("saved-queries"));
  EXPECT_EQ(
      rpc_error_of(listed),
      (McpError{-32603, "store task failed: blocking task `saved-queries` failed: disk on fire"}));
  // A lookup that fails carries a complete tool outcome as its error, which a caller can return as
  // it is.
  auto found = mcp_found_saved_query("q", throwing_job<std::optional<std::string>>("find-query"));
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(
      rpc_error_of(found.error()),
      (McpError{-32603, "store task failed: blocking task `find-query` failed: disk on fire"}));

  // Here the job did run and the store reported the error, so the agent gets an error result with
  // readable text and not code -32603.
  const ToolOutcome refused =
      mcp_saved_queries_outcome(StoreJobResult<StoreFile>(QueryStoreResult<StoreFile>(
          std::unexpected(QueryStoreError{QueryStoreError::Kind::Io, "boom"}))));
  EXPECT_TRUE(tool_is_error(refused));
  EXPECT_EQ(tool_text(refused), "the saved-query store could not be read: boom");
}

TEST(SavedQueryTools, AFailedRecordingJobIsSilentAndAStoreErrorPrintsOneLine) {
  // One capture spans all three reports. Since the whole output must equal a single line, the
  // thrown job and the successful one are shown to print nothing.
  testing::internal::CaptureStderr();
  mcp_report_recording(throwing_job<void>("record-query"));
  mcp_report_recording(StoreJobResult<void>(QueryStoreResult<void>()));
  mcp_report_recording(StoreJobResult<void>(QueryStoreResult<void>(
      std::unexpected(QueryStoreError{QueryStoreError::Kind::Message, "full"}))));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tarnel-visual: could not record query history: full\n");
}

TEST(SavedQueryTools, ListAndRunThroughTheCatalogue) {
  const fixtures::FixtureDir dir;
  // The variable is set before the server is created, so that the server starts with the fixture
  // directory as its configuration directory. The locals are destroyed in reverse order: the
  // server handle goes before the variable and the directory.
  const fixtures::ScopedEnv config("TARNEL_VISUAL_CONFIG_DIR", dir.path().c_str());
  auto server = tool_runner::small_server();
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(tool_text(tool_runner::run_tool(server, "list_saved_queries")),
            R"({"graph":"small.trn","recent":[],"recent_cap":20,"saved":[]})");
  // The query is saved with a blank at each end; the history check below expects it without them.
  ASSERT_TRUE(query_store_save(*server->state.query_store, "people", " MATCH (p:Person) RETURN p ")
                  .has_value());
  // Names are matched by case: "People" does not find "people".
  const ToolOutcome unknown =
      tool_runner::run_tool(server, "run_saved_query", R"({"name":"People"})");
  EXPECT_TRUE(tool_is_error(unknown));
  EXPECT_EQ(tool_text(unknown),
            "this graph has no saved query named \"People\". `list_saved_queries` names them.");
  const json::Value summary = tool_runner::answer_of(
      tool_runner::run_tool(server, "run_saved_query", R"({"name":"people","request_id":"r1"})"));
  EXPECT_EQ(tool_runner::member(summary, "kind"), R"("query")");
  EXPECT_EQ(tool_runner::member(summary, "request_id"), R"("r1")");
  // The file is loaded straight after the answer, so the test relies on the history having been
  // written by then.
  const StoreFile file = query_store_load(*server->state.query_store).value();
  // One entry for two runs: the unknown name left nothing in the history.
  ASSERT_EQ(file.history.size(), 1u);
  EXPECT_EQ(file.history[0].query, "MATCH (p:Person) RETURN p");
}

}  // namespace
}  // namespace saved_query_tools_test
}  // namespace tarnel::server
