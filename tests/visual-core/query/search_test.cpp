#include "visual-core/query/search.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::visual {
namespace search_tests {
namespace {

using engine::Value;

constexpr QueryTimeout kTimeout{30, 0};

std::string long_title() {
  std::string out;
  for (int i = 0; i < 1000; ++i) out += "\xc3\xa6";  // 1,000 characters, 2,000 bytes
  return out;
}

std::vector<Value> hundred_items() {
  std::vector<Value> items;
  for (int i = 0; i < 100; ++i) items.push_back(Value::int64(i));
  return items;
}

// Item 0..5 with titles; item 5 also a 100-item list under "tags" and a code; Bulk 6..505.
const engine::DirGraph& search_graph() {
  static const std::shared_ptr<engine::DirGraph> graph = [] {
    fixtures::ContainerDescription g;
    const auto item = [&g](std::string title,
                           std::vector<std::pair<std::string, Value>> more = {}) {
      g.nodes.push_back(
          fixtures::ContainerNode{Value::int64(static_cast<std::int64_t>(g.nodes.size())),
                                  Value::string(title), "Item", std::move(more)});
    };
    item("xaby");
    item("it's a \"quote\"");
    item("MATCH (n) RETURN n");
    item("\xc3\x86r\xc3\xb8");  // Ærø
    item(long_title());
    item("tagged", {{"tags", Value::list(hundred_items())}, {"code_1", Value::string("Q7")}});
    for (int i = 0; i < 500; ++i) {
      g.nodes.push_back(fixtures::ContainerNode{
          Value::int64(i), Value::string("bulk " + std::to_string(i)), "Bulk", {}});
    }
    auto loaded = engine::open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
    EXPECT_TRUE(loaded.has_value());
    return loaded ? *loaded : nullptr;
  }();
  return *graph;
}

SearchResponse search(SearchRequest request) {
  auto response = query_search(search_graph(), request, kTimeout);
  EXPECT_TRUE(response.has_value()) << core_error_display(response.error());
  return response ? std::move(*response) : SearchResponse{};
}

std::vector<std::uint32_t> hit_ids(const SearchResponse& r) {
  std::vector<std::uint32_t> out;
  for (const auto& h : r.hits) out.push_back(h.node_id);
  return out;
}

TEST(PlainIdentifierCheck, AcceptsOnlyAsciiIdentifiers) {
  struct Case {
    std::string name;
    std::string identifier;
    bool plain;
  };
  const std::vector<Case> cases = {
      {"letters", "title", true},
      {"underscore, letter, digit", "_a1", true},
      {"256 bytes", std::string(256, 'a'), true},
      {"257 bytes", std::string(257, 'a'), false},
      {"empty", "", false},
      {"a blank", "a b", false},
      {"a hyphen", "a-b", false},
      {"a dot", "a.b", false},
      {"a non-ASCII letter", "\xc3\xa6", false},
      {"a leading digit", "1a", false},
      {"a backtick", "a`", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refusal = plain_identifier_check("property", c.identifier);
    EXPECT_EQ(!refusal.has_value(), c.plain);
  }
  EXPECT_EQ(plain_identifier_check("property", "a b"),
            "property 'a b' is not a plain identifier (letters, digits and underscore only)");
  EXPECT_EQ(plain_identifier_check("node type", "x-y"),
            "node type 'x-y' is not a plain identifier (letters, digits and underscore only)");
}

TEST(QuerySearch, RefusesBadRequestsBeforeRunning) {
  struct Case {
    std::string name;
    SearchRequest request;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"long text",
       {std::string(4097, 'a'), {}, {}, SearchMode::Contains, {}},
       "search text exceeds 4096 bytes"},
      {"property with a blank",
       {"a", {}, "a b", SearchMode::Contains, {}},
       "property 'a b' is not a plain identifier (letters, digits and underscore only)"},
      {"property with a leading digit",
       {"a", {}, "1x", SearchMode::Contains, {}},
       "property '1x' is not a plain identifier (letters, digits and underscore only)"},
      {"node type with a dot",
       {"a", "It.em", {}, SearchMode::Contains, {}},
       "node type 'It.em' is not a plain identifier (letters, digits and underscore only)"},
      {"unknown type",
       {"a", "Ghost", {}, SearchMode::Contains, {}},
       "no node type named 'Ghost' in this graph"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto response = query_search(search_graph(), c.request, kTimeout);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind(), CoreErrorKind::Request);
    EXPECT_EQ(core_error_display(response.error()), c.expected);
  }
  EXPECT_TRUE(query_search(search_graph(),
                           {std::string(4096, 'a'), {}, {}, SearchMode::Contains, {}}, kTimeout)
                  .has_value());
}

TEST(QuerySearch, MatchesTheTextLiterallyAndWithoutCase) {
  struct Case {
    std::string name;
    std::string text;
    SearchMode mode;
    std::vector<std::uint32_t> expected;
  };
  const std::vector<Case> cases = {
      {"contains, upper case", "AB", SearchMode::Contains, {0}},
      {"starts with", "XA", SearchMode::StartsWith, {0}},
      {"starts with, not at the start", "AB", SearchMode::StartsWith, {}},
      {"a quotation mark", "\"quote\"", SearchMode::Contains, {1}},
      {"an apostrophe", "it's", SearchMode::Contains, {1}},
      {"keywords", "match (n) return", SearchMode::Contains, {2}},
      {"full Unicode lowercasing", "\xc3\x86R\xc3\x98", SearchMode::Contains, {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SearchResponse r = search({c.text, "Item", {}, c.mode, {}});
    EXPECT_EQ(hit_ids(r), c.expected);
    EXPECT_EQ(r.query, c.text);
    EXPECT_EQ(r.property, "title");
    EXPECT_EQ(r.node_type, std::optional<std::string>("Item"));
    EXPECT_EQ(r.mode, c.mode);
  }
  const SearchResponse hit = search({"AB", {}, {}, SearchMode::Contains, {}});
  ASSERT_EQ(hit.hits.size(), 1u);
  EXPECT_EQ(hit.hits[0], (SearchHit{std::nullopt, 0, "Item", "xaby", false, std::nullopt}));
}

TEST(QuerySearch, AsksForOneHitMoreThanItReturns) {
  struct Case {
    std::string name;
    std::optional<std::uint32_t> limit;
    BoundInfo expected;
  };
  const std::vector<Case> cases = {
      {"no limit", std::nullopt, {200, 201, true}},
      {"limit 5", 5, {5, 6, true}},
      {"limit 0", 0, {0, 1, true}},
      {"limit 900", 900, {200, 201, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SearchResponse r = search({"bulk", "Bulk", {}, SearchMode::StartsWith, c.limit});
    EXPECT_EQ(r.bound, c.expected);
    EXPECT_EQ(r.hits.size(), c.expected.returned);
  }
  EXPECT_EQ(search({"nothing like it", {}, {}, SearchMode::Contains, {}}).bound,
            (BoundInfo{0, 0, false}));
}

TEST(QuerySearch, LabelsAreBoundedToTheirCharacters) {
  const SearchResponse title = search({"\xc3\xa6\xc3\xa6", "Item", {}, SearchMode::StartsWith, {}});
  ASSERT_EQ(title.hits.size(), 1u);
  EXPECT_EQ(title.hits[0].label, long_title().substr(0, 512));
  EXPECT_TRUE(title.hits[0].label_truncated);

  const SearchResponse list = search({"", "Item", "tags", SearchMode::Contains, {}});
  ASSERT_EQ(list.hits.size(), 1u);
  EXPECT_EQ(list.hits[0].label, "100 items");
  EXPECT_TRUE(list.hits[0].label_truncated);

  const SearchResponse code = search({"q7", {}, "code_1", SearchMode::Contains, {}});
  ASSERT_EQ(code.hits.size(), 1u);
  EXPECT_EQ(code.hits[0].label, "Q7");
  EXPECT_FALSE(code.hits[0].label_truncated);
}

}  // namespace
}  // namespace search_tests
}  // namespace tarnel::visual
