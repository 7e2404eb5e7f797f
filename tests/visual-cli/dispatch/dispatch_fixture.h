/*
 * Turns the callback-style dispatch into a blocking call and builds small inputs for it, so that a
 * test can send a request to a fresh state and inspect the answer in sequence.
 */
#pragma once
// Helpers shared by the dispatch tests: a state around the small fixture graph, a dispatch that
// waits for its answer, and the requests and options the tests send.

#include <future>
#include <memory>
#include <string>
#include <utility>

#include "tests/visual-cli/server/fixture_graphs.h"
#include "visual-cli/dispatch/dispatch.h"
#include "visual-cli/server/app_state.h"
#include "visual-core/model/presentation_settings.h"
#include "visual-core/model/request.h"

namespace tarnel::server::dispatch_fixture {

inline AppState small_state() {
  return app_state_new(fixture_graphs::small_session(), "small.trn");
}

inline DispatchResult dispatch_wait(const AppState& state, visual::Request request,
                                    visual::MutationOptions options = {}) {
  // Shared, because a promise cannot be copied while a stored callback may have to be; it also
  // keeps the promise alive until the callback has run. `get` then blocks until the answer is in.
  auto promise = std::make_shared<std::promise<DispatchResult>>();
  auto future = promise->get_future();
  dispatch_shared_request(
      state, visual::SharedRequest{std::move(request), std::move(options)},
      [promise](DispatchResult result) { promise->set_value(std::move(result)); });
  return future.get();
}

inline visual::Request request_of(visual::Request::Kind kind) {
  return visual::Request{std::move(kind)};
}

inline visual::MutationOptions with_id(std::string id) {
  visual::MutationOptions options;
  options.request_id = std::move(id);
  return options;
}

// Gives a fixed text on success, so it can be compared or streamed without checking the result
// first.
inline std::string error_text(const DispatchResult& result) {
  return result ? std::string("(success)") : api_error_display(result.error());
}

inline visual::PresentationSettings density(float value) {
  visual::PresentationSettings settings;
  settings.label_density = value;
  return settings;
}

}  // namespace tarnel::server::dispatch_fixture
