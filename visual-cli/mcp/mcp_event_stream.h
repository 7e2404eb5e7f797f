#pragma once
// `McpEventStream`: one connection of the agent endpoint taken over by a handler: a complete
// answer, or an event stream that ends when told to (or when the service goes). Everything runs on
// the connection's strand; the public members may be called from any thread.
//
// An event stream opens with its head and the reconnect hint "retry: 3000", carries one "message"
// event per answer, and gets a comment line (":") every keep-alive interval while it is open.

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "visual-cli/server/http_message.h"

namespace tarnel::server {

class McpEventStream : public std::enable_shared_from_this<McpEventStream> {
 public:
  McpEventStream(boost::asio::ip::tcp::socket socket,
                 std::chrono::milliseconds keep_alive_interval);

  void respond(unsigned status, std::vector<HttpHeader> headers, std::string body);

  // The head of an event stream and its reconnect hint; comments keep it open every 15 s.
  void open_stream(std::vector<HttpHeader> headers);

  void send_event(std::string_view data, bool last);

  // Ends the connection now, dropping what is not yet written.
  void close();

 private:
  void enqueue(std::string bytes, bool last);
  void write_next();
  void arm_keep_alive();
  void shut();

  std::chrono::milliseconds keep_alive_interval_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::strand<boost::asio::any_io_executor> strand_;
  boost::asio::steady_timer keep_alive_;
  // Strand only.
  std::deque<std::string> queue_;
  bool writing_ = false;
  bool finishing_ = false;
  bool closed_ = false;
};

}  // namespace tarnel::server
