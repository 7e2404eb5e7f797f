#pragma once
// A graph whose values are worth paging through, for the agent's data and output suites: one Doc
// (node 0) with a "body" of 100,000 bytes (33,333 euro signs, three bytes each, then "x") and a
// "nest" of lists nine deep around the integer 7, then 200 notes (node ids 1 to 200) with a name
// and a rank, each LINKS to the next.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::server::fixture_graphs {

inline std::string detail_graph_file() {
  using engine::Value;
  fixtures::ContainerDescription g;
  std::string body;
  for (int i = 0; i < 33'333; ++i) body += "\xE2\x82\xAC";
  body += "x";
  Value nest = Value::int64(7);
  for (int depth = 0; depth < 9; ++depth) nest = Value::list({std::move(nest)});
  g.nodes.push_back(
      fixtures::ContainerNode{Value::int64(0),
                              Value::string("Doc 0"),
                              "Doc",
                              {{"body", Value::string(body)}, {"nest", std::move(nest)}}});
  for (std::int64_t i = 1; i <= 200; ++i) {
    std::string title = "Note " + std::to_string(i);
    g.nodes.push_back(
        fixtures::ContainerNode{Value::int64(i),
                                Value::string(title),
                                "Note",
                                {{"name", Value::string(title)}, {"rank", Value::int64(i)}}});
  }
  for (std::uint32_t i = 1; i < 200; ++i) {
    g.edges.push_back(fixtures::ContainerEdge{i, i + 1, "LINKS", {}});
  }
  return fixtures::write_container(g);
}

}  // namespace tarnel::server::fixture_graphs
