/*
 * Writes one last answer on a connection a handler had taken over, then closes it. Connection,
 * response and message share one heap object, which the completion handler keeps alive through the
 * asynchronous write.
 */
#include "visual-cli/server/upgrade_connection.h"

#include <utility>

#include <boost/beast/http/write.hpp>

#include "visual-cli/server/wire_response.h"

namespace tarnel::server {

namespace {

// A taken connection and the answer being written on it, kept alive until the write ends.
struct TakenAnswer {
  std::unique_ptr<UpgradeConnection> connection;
  HttpResponse response;
  // Its body points into `response`, so `response` must be in its final place before this is
  // built.
  WireResponse wire;
};

}  // namespace

void answer_taken_connection(std::unique_ptr<UpgradeConnection> connection, HttpResponse response) {
  auto answer = std::make_shared<TakenAnswer>();
  answer->connection = std::move(connection);
  answer->response = std::move(response);
  const auto& request = answer->connection->request;
  answer->wire = wire_response(answer->response, request.version(),
                               request.method() != boost::beast::http::verb::head, false);
  // The write's error is ignored because the socket is shut down and closed either way.
  boost::beast::http::async_write(
      answer->connection->stream, answer->wire, [answer](boost::beast::error_code, std::size_t) {
        boost::beast::error_code ignored;
        auto& socket = answer->connection->stream.socket();
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
      });
}

}  // namespace tarnel::server
