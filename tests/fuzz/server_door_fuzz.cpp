// Seeded mutation fuzzing of the server's HTTP head reading and its WebSocket frame reading,
// through the real server on 127.0.0.1 and a port the system chose, in this process, serving the
// small fixture graph with the serve form's routes. Bounded in time, per-input time and per-input
// memory (see mutation_driver.h).
//
//   server_door_fuzz [seconds=10] [seed=1] [max_seconds_per_input=5] [max_rss_mib=1024]
//
// An input's first byte picks its door; the rest are the bytes sent ("@PORT@" stands for the
// server's port, so that a seed's Host header is the server's own):
//   even  HTTP: the bytes go to a new connection as they are (a request head, a body, requests
//         in a pipeline); then a well-formed GET /api/session on a new connection must be
//         answered 200
//   odd   WebSocket: a well-formed upgrade of /ws, then the bytes as the frames of the socket (the
//         seeds are masked client frames: text requests, fragments, control frames, protocol
//         errors); then a new socket's text request must be answered with its request id
// After the mutated bytes the driver closes its sending side and reads what comes back until the
// server closes or stays silent for two seconds. Saved views and queries go to a temporary folder.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/fuzz/door_seeds.h"
#include "tests/fuzz/mutation_driver.h"
#include "tests/visual-cli/server/fixture_graphs.h"
#include "tests/visual-cli/server/raw_http.h"
#include "visual-cli/cli/serve_routes.h"
#include "visual-cli/server/bind_server.h"
#include "visual-cli/server/serve.h"
#include "visual-cli/server/server_runtime.h"
#include "visual-cli/server/shutdown_signal.h"

namespace {

namespace server = tarnel::server;

constexpr std::string_view kPortMark = "@PORT@";
constexpr std::string_view kProbeId = "door-fuzz-probe";
constexpr std::size_t kMaxDrainBytes = std::size_t{32} << 20;
constexpr std::size_t kKeptBytes = 65536;

// Keeps the input that led to a refused probe, as the watchdog keeps one past its bounds.
void save_input(const std::string& input) {
  std::ofstream("fuzz-failure-server_door_fuzz.bin", std::ios::binary) << input;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "FAIL: server_door_fuzz: %s\n", what.c_str());
  std::exit(1);
}

// A blocking client socket whose every read and write gives up after `timeout_ms`.
class Socket {
 public:
  Socket(std::uint16_t port, int timeout_ms) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { ::close(fd_); }

  [[nodiscard]] bool connected() const { return connected_; }

  // False once the peer stops taking bytes (closed, reset or silent past the timeout).
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  void finish_sending() { ::shutdown(fd_, SHUT_WR); }

  // Appends what the next read brings; false at the end, a reset or the timeout.
  bool fill(std::string& into) {
    char chunk[16384];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    into.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  // Reads everything until the peer closes or stays silent; keeps the first 64 KiB.
  std::string drain() {
    std::string kept;
    std::string chunk;
    std::size_t total = 0;
    while (total < kMaxDrainBytes && fill(chunk)) {
      total += chunk.size();
      kept.append(chunk, 0, std::min(chunk.size(), kKeptBytes - std::min(kKeptBytes, kept.size())));
      chunk.clear();
    }
    return kept;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// The real server, serving on a thread of its own until the driver ends.
class Door {
 public:
  Door() {
    auto bound = server::bind_server(server::fixture_graphs::small_session(), 0, "small.trn");
    if (!bound) fail("cannot bind: " + bound.error().message());
    port_ = bound->port;
    auto runtime = server::runtime_new(server::RuntimeOptions{3});
    if (!runtime) fail("no runtime: " + runtime.error());
    runtime_ = std::move(*runtime);
    auto routes = server::cli::serve_routes(bound->state);
    thread_ = std::thread([this, b = std::move(*bound), routes = std::move(routes)]() mutable {
      if (!server::serve_bound(*runtime_, std::move(b), std::move(routes), shutdown_)) {
        fail("the server stopped serving");
      }
    });
  }
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;
  ~Door() {
    shutdown_.fire();
    thread_.join();
  }
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_ = 0;
  std::unique_ptr<server::ServerRuntime> runtime_;
  server::ShutdownSignal shutdown_;
  std::thread thread_;
};

// A client frame: FIN and `opcode`, the shortest length form, masked with a fixed key.
std::string ws_frame(std::uint8_t opcode, std::string_view payload, bool fin = true) {
  std::string frame(1, static_cast<char>((fin ? 0x80 : 0x00) | opcode));
  const std::size_t n = payload.size();
  if (n < 126) {
    frame += static_cast<char>(0x80 | n);
  } else if (n < 65536) {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>(n >> 8);
    frame += static_cast<char>(n & 0xff);
  } else {
    frame += static_cast<char>(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((n >> shift) & 0xff);
  }
  const char key[4] = {0x37, static_cast<char>(0xfa), 0x21, 0x3d};
  frame.append(key, 4);
  for (std::size_t i = 0; i < n; ++i) frame += static_cast<char>(payload[i] ^ key[i % 4]);
  return frame;
}

std::string host_line(std::uint16_t port) { return "Host: 127.0.0.1:" + std::to_string(port); }

std::string upgrade_head(std::string_view host) {
  return "GET /ws HTTP/1.1\r\n" + std::string(host) +
         "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
}

// Opens a socket on /ws; false unless the server answered 101.
bool open_websocket(Socket& socket, std::uint16_t port) {
  if (!socket.connected() || !socket.send(upgrade_head(host_line(port)))) return false;
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (!socket.fill(head)) return false;
  }
  return head.rfind("HTTP/1.1 101", 0) == 0;
}

std::string with_port(std::string bytes, std::uint16_t port) {
  const std::string number = std::to_string(port);
  for (std::size_t at = bytes.find(kPortMark); at != std::string::npos;
       at = bytes.find(kPortMark, at + number.size())) {
    bytes.replace(at, kPortMark.size(), number);
  }
  return bytes;
}

// The well-formed requests that must be answered after every input.
void probe_http(std::uint16_t port, const std::string& input) {
  server::raw_http::Connection connection(port);
  const auto reply =
      connection.exchange(server::raw_http::request_text("GET", "/api/session", {host_line(port)}));
  if (!reply || reply->status != 200) {
    save_input(input);
    fail("GET /api/session was not answered 200 after an input (saved)");
  }
}

void probe_websocket(std::uint16_t port, const std::string& input) {
  Socket socket(port, 20000);
  bool answered = open_websocket(socket, port) &&
                  socket.send(ws_frame(0x1, R"({"type":"property-stats","node_type":"Person",)"
                                            R"("request_id":"door-fuzz-probe"})"));
  if (answered) {
    std::string received;
    answered = false;
    while (received.size() < kMaxDrainBytes && socket.fill(received)) {
      if (received.find(kProbeId) != std::string::npos) {
        answered = true;
        break;
      }
    }
  }
  if (!answered) {
    save_input(input);
    fail("a socket's request was not answered after an input (saved)");
  }
}

bool check_input(std::uint16_t port, const std::string& input) {
  if (input.empty()) return false;
  const bool websocket = (static_cast<unsigned char>(input[0]) & 1) != 0;
  const std::string bytes = with_port(input.substr(1), port);
  std::string reply;
  {
    Socket socket(port, 2000);
    if (!socket.connected()) fail("cannot connect to the server");
    if (websocket && !open_websocket(socket, port)) fail("a well-formed upgrade was refused");
    socket.send(bytes);
    socket.finish_sending();
    reply = socket.drain();
  }
  if (websocket) {
    probe_websocket(port, input);
  } else {
    probe_http(port, input);
  }
  // Inputs that got a request answered join the pool.
  return websocket ? reply.find("\"request_id\"") != std::string::npos
                   : reply.rfind("HTTP/1.1 2", 0) == 0;
}

// Request bodies: the WebSocket seeds that name their kind, posted to the route of the kind.
std::vector<std::pair<std::string, std::string>> typed_messages() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& line : fuzz::seed_lines("ws_requests.txt")) {
    const std::size_t at = line.find("{\"type\":\"");
    if (at != 0) continue;
    const std::size_t end = line.find('"', 9);
    if (end == std::string::npos) continue;
    out.emplace_back(line.substr(9, end - 9), line);
  }
  return out;
}

std::string http_text(std::string_view method, std::string_view target,
                      std::vector<std::string> headers, std::string_view body = {}) {
  headers.insert(headers.begin(), "Host: 127.0.0.1:@PORT@");
  return server::raw_http::request_text(method, target, headers, body);
}

std::vector<std::string> door_seeds() {
  std::vector<std::string> http = {
      http_text("GET", "/api/session", {}),
      http_text("HEAD", "/api/session", {}),
      http_text("GET", "/", {"Accept-Encoding: gzip, br"}),
      http_text("GET", "/api/meta-graph", {"Origin: http://127.0.0.1:@PORT@"}),
      http_text("GET", "/api/view-state", {"Connection: close"}),
      http_text("GET", "/api/export?format=csv%2Dedges&download=1", {}),
      http_text("GET", "/api/queries", {}),
      http_text("GET", "/api/node?slot=0", {}),
      http_text("GET", "/api/search?query=Ada&mode=contains", {}),
      http_text("GET", "/%2e%2e/%2e%2e/etc/passwd", {}),
      http_text("POST", "/api/reset", {"Content-Type: application/json"}, "{}"),
      http_text("POST", "/api/reset",
                {"Origin: http://evil.example", "Expect: 100-continue", "Content-Length: 2"}),
      http_text("POST", "/api/cypher", {"Content-Type: application/json"},
                R"({"query":"MATCH (n:Person) RETURN n.name LIMIT 3","params":{},"limit":5})"),
      http_text("POST", "/api/cypher",
                {"Content-Type: application/json", "Transfer-Encoding: chunked"}),
      http_text("POST", "/mcp",
                {"Content-Type: application/json", "Accept: application/json, text/event-stream"},
                R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":)"
                R"("2025-11-25","capabilities":{},"clientInfo":{"name":"f","version":"1"}}})"),
      http_text("POST", "/mcp",
                {"Content-Type: application/json", "Accept: application/json, text/event-stream",
                 "Mcp-Session-Id: 00000000000000000000000000000000"},
                R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"),
      http_text("DELETE", "/mcp", {"Mcp-Session-Id: x"}),
      http_text("GET", "/ws",
                {"Connection: Upgrade", "Upgrade: websocket", "Sec-WebSocket-Version: 8",
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="}),
      "GET /api/session HTTP/1.0\r\n\r\n",
      "GET /api/session HTTP/1.1\r\nHost: 127.0.0.1:@PORT@\r\nHost: localhost:@PORT@\r\n\r\n",
      "POST /api/focus HTTP/1.1\r\nHost: 127.0.0.1:@PORT@\r\nTransfer-Encoding: chunked\r\n\r\n"
      "b\r\n{\"slots\":[]\r\n1\r\n}\r\n0\r\n\r\n",
      "POST /api/focus HTTP/1.1\r\nHost: 127.0.0.1:@PORT@\r\nContent-Length: 18446744073709551615"
      "\r\n\r\n{}",
      http_text("GET", "/api/session", {}) + http_text("GET", "/api/view-state", {}),
  };
  std::vector<std::string> seeds;
  for (std::string& text : http) seeds.push_back('\0' + text);
  std::size_t bodies = 0;
  for (const auto& [kind, message] : typed_messages()) {
    if (bodies++ % 3 != 0) continue;
    seeds.push_back('\0' +
                    http_text("POST", "/api/" + kind, {"Content-Type: application/json"}, message));
    seeds.push_back('\1' + ws_frame(0x1, message));
  }
  const std::string stats = R"({"type":"property-stats","node_type":"City","request_id":"s"})";
  seeds.push_back('\1' + ws_frame(0x9, "ping") + ws_frame(0x1, stats));
  seeds.push_back('\1' + ws_frame(0x1, stats.substr(0, 20), false) + ws_frame(0x9, "") +
                  ws_frame(0x0, stats.substr(20)));
  seeds.push_back('\1' + ws_frame(0x2, stats) + ws_frame(0xA, "pong"));
  seeds.push_back('\1' + ws_frame(0x8, std::string("\x03\xe8", 2) + "bye"));
  seeds.push_back('\1' + std::string("\x81\x05hello", 7));
  seeds.push_back('\1' + ws_frame(0x3, "reserved"));
  seeds.push_back('\1' + ws_frame(0x1, std::string(200, ' ') + stats));
  seeds.push_back('\1' + ws_frame(0x1, "{\"type\":\"reset\",\"x\":\"\xff\xfe\"}"));
  seeds.push_back('\1' + ws_frame(0x0, stats));
  return seeds;
}

// Half the WebSocket inputs are well-framed: a seed message mutated as the request reader's
// driver does, sent as one masked text frame (sometimes split in two fragments), so the mutations
// reach the request reader through the socket.
std::string mutate_door_input(std::mt19937_64& rng, const std::string& input,
                              std::string_view splice) {
  static const std::vector<std::string> messages = fuzz::seed_lines("ws_requests.txt");
  if (!input.empty() && (input[0] & 1) != 0 && rng() % 2 == 0) {
    std::string message = fuzz::mutate(rng, messages[rng() % messages.size()], splice);
    const auto& tokens = fuzz::ws_request_tokens();
    if (rng() % 2 == 0) {
      message.insert(message.empty() ? 0 : rng() % message.size(), tokens[rng() % tokens.size()]);
    }
    if (rng() % 4 == 0 && message.size() > 1) {
      const std::size_t half = message.size() / 2;
      return '\1' + ws_frame(0x1, std::string_view(message).substr(0, half), false) +
             ws_frame(0x0, std::string_view(message).substr(half));
    }
    return '\1' + ws_frame(0x1, message);
  }
  return fuzz::mutate(rng, input, splice);
}

}  // namespace

int main(int argc, char** argv) {
  // Saved views and queries land in a folder of this run, removed at the end.
  char folder[] = "/tmp/server_door_fuzz.XXXXXX";
  if (::mkdtemp(folder) == nullptr) fail("no temporary folder");
  ::setenv("TARNEL_VISUAL_CONFIG_DIR", folder, 1);
  ::setenv("XDG_DATA_HOME", folder, 1);
  ::setenv("HOME", folder, 1);
  int rc = 0;
  {
    const Door door;
    rc = fuzz::run_driver(
        "server_door_fuzz", argc, argv, door_seeds(),
        [&](const std::string& input) { return check_input(door.port(), input); },
        mutate_door_input);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return rc;
}
