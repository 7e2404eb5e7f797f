#pragma once
// `McpEventStream`: a session's standalone event stream, the one connection of the agent endpoint
// that stays open: it ends when told to, when its client goes, or when the service goes. Everything
// runs on the connection's strand; the public members may be called from any thread.
//
// The stream opens with its head and the reconnect hint "retry: 3000", and gets a comment line
// (":") every keep-alive interval while it is open.

#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

namespace tarnel::server {

class McpEventStream : public std::enable_shared_from_this<McpEventStream> {
 public:
  McpEventStream(boost::asio::ip::tcp::socket socket,
                 std::chrono::milliseconds keep_alive_interval);

  // Writes `head` (the response head: open_ended_head in wire_response.h) and the reconnect hint;
  // comments keep the stream open from then on.
  void open(std::string head);

  // Ends the connection now, dropping what is not yet written.
  void close();

 private:
  void enqueue(std::string bytes);
  void write_next();
  void arm_keep_alive();
  void watch_peer();
  void shut();

  std::chrono::milliseconds keep_alive_interval_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::strand<boost::asio::any_io_executor> strand_;
  boost::asio::steady_timer keep_alive_;
  // Strand only.
  std::deque<std::string> queue_;
  // Whatever the client sends on its stream, read only to learn when it goes.
  std::array<char, 512> discarded_{};
  bool writing_ = false;
  bool closed_ = false;
};

}  // namespace tarnel::server
