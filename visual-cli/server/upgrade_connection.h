#pragma once
// What a take-over handler receives: the connection, the bytes already read past the request, and
// the request itself, and the registry through which it closes when the server drains; and the
// answer a handler gives on such a connection when it keeps it no longer. Brings Boost.Beast with
// it: include it only where a connection is taken over.

#include <memory>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "visual-cli/server/http_message.h"

namespace tarnel::server {

class ConnectionRegistry;

struct UpgradeConnection {
  boost::beast::tcp_stream stream;
  boost::beast::flat_buffer buffer;
  boost::beast::http::request<boost::beast::http::string_body> request;
  // The server's open connections: a connection that stays open registers its drain hook here.
  std::shared_ptr<ConnectionRegistry> registry;
};

// Answers `response` on `connection` as the server answers on its own connections (wire_response.h)
// with "Connection: close", and closes the connection once the answer is written.
void answer_taken_connection(std::unique_ptr<UpgradeConnection> connection, HttpResponse response);

}  // namespace tarnel::server
