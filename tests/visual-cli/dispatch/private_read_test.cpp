/*
 * Sends reads through the private path and checks that they answer from the session without
 * publishing or committing. Each answer is nested: the outer result fails when the job threw, the
 * inner one when the session refused the read.
 */
#include "visual-cli/dispatch/private_read.h"

#include <gtest/gtest.h>

#include <expected>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "tests/visual-cli/dispatch/dispatch_fixture.h"
#include "visual-core/change/view_state.h"
#include "visual-core/model/view_state.h"
#include "visual-core/session/session.h"

namespace tarnel::server {
namespace private_read_test {
namespace {

using namespace dispatch_fixture;

// Blocks until the job's callback has delivered its result. The promise is shared so that the
// callback owns it too, however the callback is stored or moved.
template <class Answer>
PrivateReadResult<Answer> read_wait(const AppState& state, PrivateReadJob<Answer> job) {
  auto promise = std::make_shared<std::promise<PrivateReadResult<Answer>>>();
  auto future = promise->get_future();
  dispatch_private_read<Answer>(
      state, "test read", std::move(job),
      [promise](PrivateReadResult<Answer> result) { promise->set_value(std::move(result)); });
  return future.get();
}

visual::SharedRequest shared_of(visual::Request::Kind kind) {
  return visual::SharedRequest{request_of(std::move(kind)), {}};
}

TEST(DispatchPrivateRead, AnswersARequestReadAndCommitsNothing) {
  const AppState state = small_state();
  BroadcastReceiver receiver = state.updates.subscribe();
  const auto stats =
      read_wait(state, private_request_read(shared_of(visual::PropertyStatsRequest{"City"})));
  ASSERT_TRUE(stats.has_value());
  ASSERT_TRUE(stats->has_value()) << visual::core_error_display(stats->error());
  EXPECT_NE((*stats)->as<visual::PropertyStatsResponse>(), nullptr);

  // A density change is not a read. The task itself succeeds, so the outer result holds a value
  // and the refusal sits in the inner one.
  const auto refused = read_wait(state, private_request_read(shared_of(density(0.5f))));
  ASSERT_TRUE(refused.has_value());
  ASSERT_FALSE(refused->has_value());
  EXPECT_EQ(visual::core_error_display(refused->error()),
            "private reads do not enter the shared mutation path");
  // Neither request may leave a trace: no item for subscribers, and the revision still at its
  // initial 0.
  EXPECT_EQ(receiver.try_recv().kind, BroadcastEvent::Kind::Empty);
  EXPECT_EQ(visual::session_current_stamp(*state.session).value().revision, "0");
}

TEST(DispatchPrivateRead, AnswersTheViewStateReportOfTheLiveView) {
  const AppState state = small_state();
  const auto report = read_wait<visual::ViewStateReport>(state, &visual::session_view_state);
  ASSERT_TRUE(report.has_value());
  ASSERT_TRUE(report->has_value());
  // The first `*` opens the task's result, the second the session's. The same report, read
  // directly, must be equal.
  EXPECT_EQ(**report, visual::session_view_state(*state.session).value());
  EXPECT_EQ((*report)->stamp.revision, "0");
}

TEST(DispatchPrivateRead, ReportsAJobThatThrewNamingItsTask) {
  const AppState state = small_state();
  // The exception must not escape the worker: it comes back as the outer error, with the task name
  // given in `read_wait` and the exception's own text.
  const auto failed =
      read_wait<int>(state, [](const visual::Session&) -> std::expected<int, visual::CoreError> {
        throw std::runtime_error("boom");
      });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "blocking task `test read` failed: boom");
}

}  // namespace
}  // namespace private_read_test
}  // namespace tarnel::server
