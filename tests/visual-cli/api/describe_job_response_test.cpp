/*
 * Runs a throwing job through the blocking pool and checks the answer built from its failed
 * result: the client learns only which task failed, while the exception's message goes to stderr.
 */
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>

#include "visual-cli/api/get_routes.h"

namespace tarnel::server {
namespace describe_job_response_test {
namespace {

// A describe job that throws, run on the blocking pool as the route runs its own.
TaskResult<DescribeResponse> throwing_describe_job() {
  // The callback holds this promise by reference, so the function must not return before the
  // result is set; waiting on the future below ensures that.
  std::promise<TaskResult<DescribeResponse>> promise;
  run_blocking<DescribeResponse (*)(), DescribeResponse>(
      "describe", []() -> DescribeResponse { throw std::runtime_error("schema on fire"); },
      [&promise](TaskResult<DescribeResponse> result) { promise.set_value(std::move(result)); });
  return promise.get_future().get();
}

TEST(DescribeJobResponse, AThrowingJobAnswersTheTaskNameAndPrintsTheFailureOnly) {
  // Capture begins before the response is built, since that call prints the failure.
  testing::internal::CaptureStderr();
  const HttpResponse response = describe_job_response(throwing_describe_job());
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(response.status, 500u);
  EXPECT_EQ(response.body, "{\"error\":\"describe task failed\"}");
  EXPECT_EQ(printed,
            "tarnel-visual: describe task failed: blocking task `describe` failed: schema on "
            "fire\n");
  EXPECT_EQ(response.body.find("schema on fire"), std::string::npos);
}

}  // namespace
}  // namespace describe_job_response_test
}  // namespace tarnel::server
