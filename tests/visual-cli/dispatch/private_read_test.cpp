#include "visual-cli/dispatch/private_read.h"

#include <gtest/gtest.h>

#include <expected>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/visual-cli/dispatch/dispatch_fixture.h"
#include "visual-cli/dispatch/dispatch.h"
#include "visual-core/change/view_state.h"
#include "visual-core/model/view_state.h"
#include "visual-core/protocol/request_kinds.h"
#include "visual-core/session/session.h"

namespace tarnel::server {
namespace private_read_test {
namespace {

using namespace dispatch_fixture;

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

  const auto refused = read_wait(state, private_request_read(shared_of(density(0.5f))));
  ASSERT_TRUE(refused.has_value());
  ASSERT_FALSE(refused->has_value());
  EXPECT_EQ(visual::core_error_display(refused->error()),
            "private reads do not enter the shared mutation path");
  EXPECT_EQ(receiver.try_recv().kind, BroadcastEvent::Kind::Empty);
  EXPECT_EQ(visual::session_current_stamp(*state.session).value().revision, "0");
}

TEST(DispatchPrivateRead, AnswersTheViewStateReportOfTheLiveView) {
  const AppState state = small_state();
  const auto report = read_wait<visual::ViewStateReport>(state, &visual::session_view_state);
  ASSERT_TRUE(report.has_value());
  ASSERT_TRUE(report->has_value());
  EXPECT_EQ(**report, visual::session_view_state(*state.session).value());
  EXPECT_EQ((*report)->stamp.revision, "0");
}

TEST(DispatchPrivateRead, ReportsAJobThatThrewNamingItsTask) {
  const AppState state = small_state();
  const auto failed =
      read_wait<int>(state, [](const visual::Session&) -> std::expected<int, visual::CoreError> {
        throw std::runtime_error("boom");
      });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "blocking task `test read` failed: boom");
}

TEST(DispatchSharedRequest, AnswersAReadPrivatelyAndAChangeByPublication) {
  const AppState state = small_state();
  BroadcastReceiver receiver = state.updates.subscribe();
  visual::CypherRequest query;
  query.query = "MATCH (n:City) RETURN n";
  const auto read = dispatch_wait(state, request_of(query), with_id("q1"));
  ASSERT_TRUE(read.has_value()) << error_text(read);
  EXPECT_FALSE(read->published);
  EXPECT_EQ(read->request_id, "q1");
  EXPECT_EQ(receiver.try_recv().kind, BroadcastEvent::Kind::Empty);
  EXPECT_EQ(visual::session_current_stamp(*state.session).value().revision, "0");

  const auto change = dispatch_wait(state, request_of(density(0.5f)), with_id("c1"));
  ASSERT_TRUE(change.has_value()) << error_text(change);
  EXPECT_TRUE(change->published);
  EXPECT_EQ(receiver.try_recv().kind, BroadcastEvent::Kind::Item);
  EXPECT_EQ(visual::session_current_stamp(*state.session).value().revision, "1");
}

TEST(DispatchSharedRequest, RefusesARequestIdOver128BytesAlikeForAReadAndAChange) {
  const AppState state = small_state();
  BroadcastReceiver receiver = state.updates.subscribe();
  const std::vector<visual::Request::Kind> kinds = {visual::PropertyStatsRequest{"City"},
                                                    density(0.5f)};
  for (const visual::Request::Kind& kind : kinds) {
    SCOPED_TRACE(visual::request_kind_name(visual::Request{kind}));
    const auto refused = dispatch_wait(state, request_of(kind), with_id(std::string(129, 'x')));
    ASSERT_FALSE(refused.has_value());
    ASSERT_NE(refused.error().as_core(), nullptr);
    EXPECT_EQ(api_error_display(refused.error()), "request_id exceeds 128 bytes");
    const auto accepted = dispatch_wait(state, request_of(kind), with_id(std::string(128, 'x')));
    ASSERT_TRUE(accepted.has_value()) << error_text(accepted);
    EXPECT_EQ(accepted->request_id, std::string(128, 'x'));
  }
  // Only the accepted change was published.
  EXPECT_EQ(receiver.try_recv().kind, BroadcastEvent::Kind::Item);
  EXPECT_EQ(receiver.try_recv().kind, BroadcastEvent::Kind::Empty);
}

}  // namespace
}  // namespace private_read_test
}  // namespace tarnel::server
