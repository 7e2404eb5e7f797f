/*
 * Checks how the saved-query routes turn failures into HTTP answers. A helper runs a throwing job
 * on the blocking pool and waits for its result, which then goes through the shared response
 * function. Errors the store itself reports skip the pool and are given straight to the error
 * response function.
 */
#include "visual-cli/api/saved_query_routes.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>

namespace tarnel::server {
namespace saved_query_routes_test {
namespace {

// A store job that throws, run on the blocking pool as the routes run theirs.
template <class T>
TaskResult<QueryStoreResult<T>> saved_query_routes_throwing_job(const std::string& task) {
  std::promise<TaskResult<QueryStoreResult<T>>> promise;
  // The template arguments are spelled out so that the captureless lambda converts to a plain
  // function pointer. The callback hands the result to the waiting thread through the promise.
  run_blocking<QueryStoreResult<T> (*)(), QueryStoreResult<T>>(
      task, []() -> QueryStoreResult<T> { throw std::runtime_error("disk on fire"); },
      [&promise](TaskResult<QueryStoreResult<T>> result) { promise.set_value(std::move(result)); });
  // Blocks until the callback has delivered, so the job's failure is complete before the caller
  // goes on.
  return promise.get_future().get();
}

TEST(SavedQueryRoutes, AFailedJobAnswersItsTaskNameAndPrintsTheFailureOnly) {
  // Stands in for the function that renders a successful value; a failed job has no value to
  // render.
  auto unused = [](auto&&...) -> json::Value { return json::Value(nullptr); };
  const std::string tasks[] = {"saved-queries", "save-query", "delete-query", "record-query"};
  for (const std::string& task : tasks) {
    // Capture must start before the job runs, since the failure text may be printed at any point
    // up to the finished response.
    testing::internal::CaptureStderr();
    const HttpResponse response =
        saved_query_job_response<bool>(task, saved_query_routes_throwing_job<bool>(task), unused);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(response.status, 500u);
    // The exact comparison keeps the exception's text out of the answer; it is looked for on
    // stderr instead.
    EXPECT_EQ(response.body, "{\"error\":\"" + task + " task failed\"}");
    EXPECT_NE(printed.find("disk on fire"), std::string::npos) << printed;
  }
}

// An Io error answers 500 with a fixed prefix before its text, while a Message error answers 400
// with its text unchanged.
TEST(SavedQueryRoutes, StoreErrorsAnswerTheirStatusAndTextAlone) {
  const HttpResponse io = store_error_response(
      QueryStoreError{QueryStoreError::Kind::Io, "Is a directory (os error 21)"});
  EXPECT_EQ(io.status, 500u);
  EXPECT_EQ(io.body,
            "{\"error\":\"the saved-query store could not be read: Is a directory (os error "
            "21)\"}");
  const HttpResponse refused = store_error_response(
      QueryStoreError{QueryStoreError::Kind::Message, "a saved query needs a name"});
  EXPECT_EQ(refused.status, 400u);
  EXPECT_EQ(refused.body, R"({"error":"a saved query needs a name"})");
}

}  // namespace
}  // namespace saved_query_routes_test
}  // namespace tarnel::server
