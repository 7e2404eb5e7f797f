// The failure answers of the JSON API: status by kind, the conflict object bare, the request id
// when given, and the failed task told to the console alone.
#include "visual-cli/api/api_error_response.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "visual-core/model/core_error.h"

namespace tarnel::server {
namespace api_error_response_tests {
namespace {

// The expected stamp is revision 1 and the actual one revision 2, both in generation g, so a body
// that swaps the two sides fails the comparison.
visual::RevisionConflict stale_conflict() {
  return visual::RevisionConflict{
      "revision-conflict", visual::RevisionStamp{"g", "1"}, visual::RevisionStamp{"g", "2"},
      "shared view changed; refresh and apply the action against the current revision"};
}

// Returns the value of the first header whose name is exactly the lowercase content-type. The
// comparison is case-sensitive and a missing header gives the empty string, so a response without
// that spelling fails the check for application/json.
std::string content_type(const HttpResponse& response) {
  for (const HttpHeader& header : response.headers) {
    if (header.name == "content-type") return header.value;
  }
  return "";
}

TEST(ApiErrorResponse, StatusAndBodyByKind) {
  struct Case {
    const char* name;
    ApiError error;
    std::optional<std::string_view> request_id;
    unsigned status;
    const char* body;
  };
  // A conflict is written as its own object with no error wrapper, while the other kinds put their
  // message under error. The request id is added as one more key, and without an id the key is
  // left out instead of being written as null. The id a"b shows that it is escaped like other JSON
  // text.
  const std::vector<Case> cases = {
      {"conflict with a request id", ApiError::core(visual::CoreError::conflict(stale_conflict())),
       "r1", 409,
       R"({"actual":{"generation":"g","revision":"2"},"code":"revision-conflict",)"
       R"("expected":{"generation":"g","revision":"1"},"message":"shared view changed; refresh )"
       R"(and apply the action against the current revision","request_id":"r1"})"},
      {"conflict without", ApiError::core(visual::CoreError::conflict(stale_conflict())),
       std::nullopt, 409,
       R"({"actual":{"generation":"g","revision":"2"},"code":"revision-conflict",)"
       R"("expected":{"generation":"g","revision":"1"},"message":"shared view changed; refresh )"
       R"(and apply the action against the current revision"})"},
      {"request error", ApiError::core(visual::CoreError::request("slot 9 is not in this view")),
       std::nullopt, 400, R"({"error":"slot 9 is not in this view"})"},
      {"request error with an id", ApiError::core(visual::CoreError::request("no")), "a\"b", 400,
       R"({"error":"no","request_id":"a\"b"})"},
      {"load error", ApiError::core(visual::CoreError::load(engine::IoError::other("gone"))),
       std::nullopt, 500, R"({"error":"could not load graph: gone"})"},
      {"internal", ApiError::internal("shared publication lock is poisoned"), "r", 500,
       R"({"error":"shared publication lock is poisoned","request_id":"r"})"},
  };
  for (const Case& c : cases) {
    // Names the failing row in the output, since the expectations below are shared by all the
    // rows.
    SCOPED_TRACE(c.name);
    const HttpResponse response = api_error_response(c.error, c.request_id);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(content_type(response), "application/json");
  }
}

TEST(ApiErrorResponse, CoreErrorResponseNeverCarriesARequestId) {
  // This entry point takes only the error, so there is no id to pass. The conflict is searched for
  // the key name, and the short request error is compared whole.
  const HttpResponse conflict = core_error_response(visual::CoreError::conflict(stale_conflict()));
  EXPECT_EQ(conflict.status, 409u);
  EXPECT_EQ(conflict.body.find("request_id"), std::string::npos);
  const HttpResponse refused = core_error_response(visual::CoreError::request("bad format"));
  EXPECT_EQ(refused.status, 400u);
  EXPECT_EQ(refused.body, R"({"error":"bad format"})");
}

TEST(ApiErrorResponse, FailedTaskTellsTheConsoleOnly) {
  // The capture has to start before the call that prints, and reading it back ends it, so the
  // later expectations print to the real stderr again.
  testing::internal::CaptureStderr();
  const HttpResponse response =
      task_failed_response("validate", "blocking task `validate` failed: bad alloc");
  const std::string console = testing::internal::GetCapturedStderr();
  // The console line carries the task name and the full failure text, ending in one newline.
  EXPECT_EQ(console,
            "tarnel-visual: validate task failed: blocking task `validate` failed: bad alloc\n");
  EXPECT_EQ(response.status, 500u);
  // The client's body is built from the task name alone; the words bad alloc must not reach it.
  EXPECT_EQ(response.body, R"({"error":"validate task failed"})");
  EXPECT_EQ(content_type(response), "application/json");
}

}  // namespace
}  // namespace api_error_response_tests
}  // namespace tarnel::server
