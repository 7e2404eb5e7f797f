/*
 * Pins the order of the route table and the way a method and a raw request target are matched
 * against it. Order is part of the contract: match_route names a route by its index in
 * route_table(), so moving an entry changes the numbers expected here. One test fixes known
 * positions, one runs a table of matches and misses, and the last feeds the whole table back
 * through match_route.
 */
#include "visual-cli/server/route_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarnel::server {
namespace route_table_test {
namespace {

TEST(RouteTable, HoldsTheFortyTwoApiRoutesThenWsThenMcp) {
  const auto table = route_table();
  ASSERT_EQ(table.size(), 44u);
  std::set<std::string> paths;
  for (std::size_t i = 0; i < 42; ++i) {
    SCOPED_TRACE(table[i].path);
    EXPECT_TRUE(table[i].path.starts_with("/api/"));
    EXPECT_NE(table[i].method, RouteMethod::Any);
    paths.emplace(table[i].path);
  }
  // A set drops duplicates, so two entries with the same path would leave fewer than 42 here.
  EXPECT_EQ(paths.size(), 42u);
  EXPECT_EQ(table[0].path, "/api/meta-graph");
  EXPECT_EQ(table[1].path, "/api/session");
  EXPECT_EQ(table[4].path, "/api/cypher");
  EXPECT_EQ(table[41].path, "/api/export");
  EXPECT_EQ(table[41].method, RouteMethod::Get);
  EXPECT_EQ(table[42].path, "/ws");
  EXPECT_EQ(table[42].method, RouteMethod::Any);
  EXPECT_EQ(table[43].path, "/mcp");
  EXPECT_EQ(table[43].method, RouteMethod::Any);
}

TEST(MatchRoute, IsAFunctionOfMethodAndRawPath) {
  using Kind = RouteMatch::Kind;
  // `route` is an index into route_table(), and `allow` is the expected Allow list, which stays
  // empty unless the path is known and the method is wrong.
  struct Case {
    const char* name;
    const char* method;
    const char* target;
    Kind kind;
    std::size_t route;
    const char* allow;
  };
  const Case cases[] = {
      {"GET route", "GET", "/api/session", Kind::Route, 1, ""},
      {"query is not part of the path", "GET", "/api/session?x=1", Kind::Route, 1, ""},
      {"HEAD of a GET route", "HEAD", "/api/meta-graph", Kind::Route, 0, ""},
      {"POST route", "POST", "/api/cypher", Kind::Route, 4, ""},
      {"GET of a POST route", "GET", "/api/cypher", Kind::MethodNotAllowed, 4, "POST"},
      {"HEAD of a POST route", "HEAD", "/api/reset", Kind::MethodNotAllowed, 28, "POST"},
      {"POST of a GET route", "POST", "/api/export", Kind::MethodNotAllowed, 41, "GET,HEAD"},
      {"DELETE of a GET route", "DELETE", "/api/views", Kind::MethodNotAllowed, 18, "GET,HEAD"},
      {"longer of two prefixes", "POST", "/api/render/preview", Kind::Route, 36, ""},
      {"shorter of two prefixes", "POST", "/api/render", Kind::Route, 40, ""},
      {"ws takes any method", "POST", "/ws", Kind::Route, 42, ""},
      {"mcp exact", "DELETE", "/mcp", Kind::Route, 43, ""},
      {"mcp with a query", "GET", "/mcp?session=1", Kind::Route, 43, ""},
      {"mcp with a slash", "POST", "/mcp/", Kind::Fallback, 0, ""},
      {"below mcp", "GET", "/mcp/x", Kind::Fallback, 0, ""},
      {"case-sensitive", "GET", "/API/session", Kind::Fallback, 0, ""},
      {"no percent-decoding", "GET", "/api/sessio%6E", Kind::Fallback, 0, ""},
      {"trailing slash", "GET", "/api/session/", Kind::Fallback, 0, ""},
      {"unknown api path", "GET", "/api/nothing", Kind::Fallback, 0, ""},
      {"root", "GET", "/", Kind::Fallback, 0, ""},
      {"asset", "GET", "/assets/index-abc.js", Kind::Fallback, 0, ""},
      {"method names are case-sensitive", "get", "/api/session", Kind::MethodNotAllowed, 1,
       "GET,HEAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RouteMatch match = match_route(c.method, c.target);
    EXPECT_EQ(match.kind, c.kind);
    // A fallback has no route, so its 0 is not compared; 0 is also a real index, that of
    // /api/meta-graph.
    if (c.kind != Kind::Fallback) {
      EXPECT_EQ(match.route, c.route);
    }
    EXPECT_EQ(match.allow, c.allow);
  }
}

TEST(MatchRoute, EveryTableRouteReachesItselfWithItsMethod) {
  const auto table = route_table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].path);
    // Routes that take any method are asked with GET. Expecting index i back shows that no other
    // entry shadows this one, as /api/render at 40 could if it matched by prefix and caught
    // /api/render/preview at 36.
    const char* method = table[i].method == RouteMethod::Post ? "POST" : "GET";
    const RouteMatch match = match_route(method, table[i].path);
    EXPECT_EQ(match.kind, RouteMatch::Kind::Route);
    EXPECT_EQ(match.route, i);
  }
}

}  // namespace
}  // namespace route_table_test
}  // namespace tarnel::server
