#pragma once
// The route table of the local server and the one function that matches a request against it.
//
// Matching is a pure function of the method and the raw path (the target up to its first "?"):
// case-sensitive, no percent-decoding, exact paths only. A route of the table takes its own
// method; a GET route also takes HEAD; any other method on a GET or POST route's path is answered
// 405 with the methods it allows. `/ws` and exactly `/mcp` take every method. Every other path,
// "/" and unmatched `/api/` paths included, reaches the fallback that serves the embedded client.

#include <cstddef>
#include <span>
#include <string_view>

namespace tarnel::server {

enum class RouteMethod { Get, Post, Any };

struct RouteEntry {
  RouteMethod method;
  std::string_view path;
};

inline constexpr std::size_t kRouteCount = 44;

// The routes the server's own channels answer, by their place in `route_table()`.
inline constexpr std::size_t kWsRoute = 42;
inline constexpr std::size_t kMcpRoute = 43;

// The table in registration order: the 42 `/api/` routes, then `/ws`, then `/mcp`.
[[nodiscard]] std::span<const RouteEntry, kRouteCount> route_table();

struct RouteMatch {
  enum class Kind { Route, MethodNotAllowed, Fallback };
  Kind kind = Kind::Fallback;
  // The index in `route_table()` (Route and MethodNotAllowed).
  std::size_t route = 0;
  // The "allow" header of a 405: "GET,HEAD" or "POST".
  std::string_view allow;
};

[[nodiscard]] RouteMatch match_route(std::string_view method, std::string_view target);

}  // namespace tarnel::server
