// Publications fanned out to attached browsers, from the dispatch of a change to the moment every
// socket has read the whole SHARED_UPDATE (record, points, links). The server is the real one on
// 127.0.0.1; the browsers are Beast WebSocket clients, each read on its own thread.
//
// - BM_ExpandPublicationFanout: one expand of 1,000 nodes to 1, 16 and 64 browsers; between
//   iterations the view goes back to the hub alone (not timed).
// - BM_NoOpChangeFanout: a no-op change (a load-nodes of a node already loaded) of a view of 5,000
//   nodes and 9,000 links to 1, 16 and 50 browsers: every iteration publishes the whole view.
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
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"
#include "visual-core/shared/shared_update.h"

namespace tarnel::server {
namespace publication_fanout_bench {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

constexpr std::uint32_t kFanoutLeaves = 1'000;
constexpr std::uint32_t kWideNodes = 5'000;
constexpr std::uint32_t kWideLinks = 9'000;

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

// The target of the wide graph's link `e`; its source is `e % kWideNodes`.
std::uint32_t wide_link_target(std::uint32_t e) {
  return ((e % kWideNodes) * 7 + 1 + e / kWideNodes) % kWideNodes;
}

// 5,000 items, each with a name, and 9,000 links among them.
std::shared_ptr<visual::Session> wide_session() {
  fixtures::ContainerDescription g;
  for (std::uint32_t i = 0; i < kWideNodes; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{
        engine::Value::int64(i), engine::Value::string("item " + std::to_string(i)), "Item", {}});
  }
  for (std::uint32_t e = 0; e < kWideLinks; ++e) {
    g.edges.push_back(fixtures::ContainerEdge{e % kWideNodes, wide_link_target(e), "LINKS", {}});
  }
  const std::string bytes = fixtures::write_container(g);
  auto session =
      visual::session_open_bytes(fixtures::byte_span(bytes), "wide.trn", std::nullopt, 30);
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
  Fanout(std::shared_ptr<visual::Session> session, int sockets) {
    auto bound = bind_server(std::move(session), 0, "graph.trn");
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

  // Attaches `sockets` more browsers.
  void attach_more(int sockets) {
    for (int i = 0; i < sockets; ++i) attach();
  }

  // Forgets what was delivered so far: the next `wait_for` counts from here.
  void restart_count() {
    const std::lock_guard lock(mutex_);
    delivered_ = 0;
  }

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
  Fanout fanout(fanout_session(), static_cast<int>(bench.range(0)));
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

void BM_NoOpChangeFanout(benchmark::State& bench) {
  // The view is loaded before the browsers attach: each receives it in its sync.
  Fanout fanout(wide_session(), 0);
  const std::string generation = fanout.state().session->generation();
  visual::LoadEntitiesRequest entities;
  for (std::uint32_t i = 0; i < kWideNodes; ++i) entities.nodes.push_back({generation, i});
  for (std::uint32_t e = 0; e < kWideLinks; ++e) {
    entities.relationships.push_back(visual::RelationHandle{
        generation, e, {generation, e % kWideNodes}, {generation, wide_link_target(e)}});
  }
  auto loaded = fanout_dispatch(fanout.state(), visual::Request{entities});
  if (!loaded || loaded->publication->meta.slice.edges.size() < kWideLinks) {
    // Fall back on an expand of the type, which loads most of the view.
    visual::ExpandRequest expand;
    expand.slot = 0;
    expand.limit = kWideNodes;
    loaded = fanout_dispatch(fanout.state(), visual::Request{expand});
  }
  if (!loaded) return bench.SkipWithError("the view could not be loaded");
  const visual::GraphSliceMeta& slice = loaded->publication->meta.slice;
  const visual::NodeHandle handle = slice.nodes.front().handle;
  fanout.attach_more(static_cast<int>(bench.range(0)));
  fanout.restart_count();
  std::uint64_t published = 0;
  std::uint64_t bytes = 0;
  for (auto _ : bench) {
    const auto result =
        fanout_dispatch(fanout.state(), visual::Request{visual::LoadNodesRequest{{handle}}});
    if (!result) bench.SkipWithError("the load was refused");
    fanout.wait_for(++published);
    if (bytes == 0 && result) {
      const auto group = visual::protocol_encode_publication(*result->publication, {});
      for (const visual::Frame& frame : *group) bytes += frame.size();
    }
  }
  bench.counters["sockets"] = static_cast<double>(bench.range(0));
  bench.counters["nodes"] = static_cast<double>(slice.nodes.size());
  bench.counters["links"] = static_cast<double>(slice.edges.size());
  bench.counters["update_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_NoOpChangeFanout)
    ->Arg(1)
    ->Arg(16)
    ->Arg(50)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace publication_fanout_bench
}  // namespace tarnel::server
