#pragma once
// The documents graph: long values for the field detail reader and the exports of the browser
// client. Three documents cite one another in a chain; each has a title and a body:
//   0 "Atlas"  a 100,000-byte ASCII body (several text pages) and a list of 250 tags;
//   1 "Brief"  a 10,000-byte ASCII body (one page);
//   2 "Euro"   a body of 12,000 "€" (36,000 bytes, so a page ends inside a character unless it
//              is cut at a character boundary).

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::server::fixture_graphs {

// `bytes` ASCII bytes of numbered lines, so that a page's position can be read off its text.
inline std::string document_body(std::size_t bytes) {
  std::string text;
  for (std::size_t line = 0; text.size() < bytes; ++line)
    text += fmt::format("line {:05} of the body\n", line);
  text.resize(bytes);
  return text;
}

inline std::string document_graph_file() {
  using engine::Value;
  fixtures::ContainerDescription g;
  const auto node = [&g](const char* title, std::string body, std::vector<Value> tags) {
    const auto index = static_cast<std::int64_t>(g.nodes.size());
    std::vector<std::pair<std::string, Value>> values{{"name", Value::string(title)},
                                                      {"body", Value::string(body)}};
    if (!tags.empty()) values.emplace_back("tags", Value::list(std::move(tags)));
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(index), Value::string(title), "Document",
                                              std::move(values)});
  };
  std::vector<Value> tags;
  for (int i = 0; i < 250; ++i) tags.push_back(Value::string(fmt::format("tag{}", i)));
  node("Atlas", document_body(100'000), std::move(tags));
  node("Brief", document_body(10'000), {});
  std::string euros;
  for (int i = 0; i < 12'000; ++i) euros += "\xE2\x82\xAC";
  node("Euro", std::move(euros), {});
  g.edges.push_back(fixtures::ContainerEdge{0, 1, "CITES", {}});
  g.edges.push_back(fixtures::ContainerEdge{1, 2, "CITES", {}});
  return fixtures::write_container(g);
}

}  // namespace tarnel::server::fixture_graphs
