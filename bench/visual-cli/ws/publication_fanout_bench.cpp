// One expand publication of 1,000 nodes fanned out to 1, 16 and 64 attached browsers: from the
// dispatch of the expand to the moment every socket has read the whole SHARED_UPDATE (record,
// points, links). The server is the real one on 127.0.0.1; the browsers are Beast WebSocket
// clients, each read on its own thread. Between iterations the view goes back to the hub alone
// (not timed).
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-cli/cli/serve_routes.h"
#include "visual-cli/dispatch/dispatch.h"
#include "visual-cli/server/bind_server.h"
#include "visual-cli/server/serve.h"
#include "visual-cli/server/server_runtime.h"
#include "visual-cli/server/shutdown_signal.h"
#include "visual-core/protocol/frame.h"
#include "visual-core/session/session_open.h"

namespace tarnel::server {
namespace publication_fanout_bench {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

constexpr std::uint32_t kFanoutLeaves = 1'000;

std::shared_ptr<visual::Session> fanout_session() {
  fixtures::ContainerDescription g;
  g.nodes.push_back(
      fixtures::ContainerNode{engine::Value::int64(0), engine::Value::string("hub"), "Hub", {}});
  for (std::uint32_t i = 1; i <= kFanoutLeaves; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{
        engine::Value::int64(i), engine::Value::string("leaf " + std::to_string(i)), "Leaf", {}});
    g.edges.push_back(fixtures::ContainerEdge{0, i, "HAS", {}});
  }
  const std::string bytes = fixtures::write_container(g);
  auto session =
      visual::session_open_bytes(fixtures::byte_span(bytes), "fanout.trn", std::nullopt, 30);
  return session ? *session : nullptr;
}

DispatchResult fanout_dispatch(const AppState& state, visual::Request request) {
  auto promise = std::make_shared<std::promise<DispatchResult>>();
  auto future = promise->get_future();
  dispatch_shared_request(state, visual::SharedRequest{std::move(request), {}},
                          [promise](DispatchResult r) { promise->set_value(std::move(r)); });
  return future.get();
}

// The served explorer and its attached browsers.
class Fanout {
 public:
  explicit Fanout(int sockets) {
    auto bound = bind_server(fanout_session(), 0, "fanout.trn");
    state_ = bound->state;
    port_ = bound->port;
    runtime_ = std::move(*runtime_new(RuntimeOptions{4}));
    server_ = std::thread([this, b = std::make_shared<BoundServer>(std::move(*bound))] {
      (void)serve_bound(*runtime_, std::move(*b), cli::serve_routes(state_), shutdown_);
    });
    for (int i = 0; i < sockets; ++i) attach();
  }

  ~Fanout() {
    for (auto& ws : sockets_) {
      beast::error_code ignored;
      beast::get_lowest_layer(*ws).shutdown(net::ip::tcp::socket::shutdown_both, ignored);
    }
    for (auto& reader : readers_) reader.join();
    shutdown_.fire();
    server_.join();
  }

  // Waits until every socket has read `messages` whole protocol messages since it synced.
  void wait_for(std::uint64_t messages) {
    std::unique_lock lock(mutex_);
    delivered_changed_.wait(lock, [&] { return delivered_ >= messages * sockets_.size(); });
  }

  const AppState& state() const { return state_; }

 private:
  void attach() {
    auto ws = std::make_unique<websocket::stream<net::ip::tcp::socket>>(client_context_);
    ws->next_layer().connect({net::ip::make_address("127.0.0.1"), port_});
    ws->handshake("127.0.0.1:" + std::to_string(port_), "/ws");
    ws->read_message_max(0);
    beast::flat_buffer buffer;
    // The sync: session information, meta-graph, view.
    for (int terminal = 0; terminal < 3;) {
      ws->read(buffer);
      const auto* data = static_cast<const std::uint8_t*>(buffer.data().data());
      if (visual::frame_header({data, buffer.size()}).flags & visual::kFlagTerminal) ++terminal;
      buffer.consume(buffer.size());
    }
    auto* raw = ws.get();
    sockets_.push_back(std::move(ws));
    readers_.emplace_back([this, raw] {
      beast::flat_buffer frames;
      beast::error_code ec;
      for (;;) {
        raw->read(frames, ec);
        if (ec) return;
        const auto* data = static_cast<const std::uint8_t*>(frames.data().data());
        const bool terminal =
            visual::frame_header({data, frames.size()}).flags & visual::kFlagTerminal;
        frames.consume(frames.size());
        if (!terminal) continue;
        const std::lock_guard lock(mutex_);
        ++delivered_;
        delivered_changed_.notify_all();
      }
    });
  }

  AppState state_;
  std::uint16_t port_ = 0;
  std::unique_ptr<ServerRuntime> runtime_;
  ShutdownSignal shutdown_;
  std::thread server_;
  net::io_context client_context_;
  std::vector<std::unique_ptr<websocket::stream<net::ip::tcp::socket>>> sockets_;
  std::vector<std::thread> readers_;
  std::mutex mutex_;
  std::condition_variable delivered_changed_;
  std::uint64_t delivered_ = 0;
};

// Back to the hub alone; returns the hub's slot.
std::uint32_t fanout_hub_only(const AppState& state) {
  (void)fanout_dispatch(state, visual::Request{visual::ResetRequest{}});
  visual::BrowseTypeRequest browse;
  browse.node_type = "Hub";
  const auto loaded = fanout_dispatch(state, visual::Request{browse});
  return loaded->reply.as<visual::SliceOutcome>()->slice.slice.nodes.front().slot;
}

void BM_ExpandPublicationFanout(benchmark::State& bench) {
  Fanout fanout(static_cast<int>(bench.range(0)));
  std::uint64_t published = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    const std::uint32_t hub = fanout_hub_only(fanout.state());
    published += 2;
    fanout.wait_for(published);
    visual::ExpandRequest expand;
    expand.slot = hub;
    expand.limit = kFanoutLeaves;
    bench.ResumeTiming();
    const auto result = fanout_dispatch(fanout.state(), visual::Request{expand});
    if (!result) bench.SkipWithError("the expand was refused");
    fanout.wait_for(++published);
  }
  bench.counters["sockets"] = static_cast<double>(bench.range(0));
}
BENCHMARK(BM_ExpandPublicationFanout)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace publication_fanout_bench
}  // namespace tarnel::server
