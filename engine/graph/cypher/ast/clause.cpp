#include "engine/graph/cypher/ast/clause.h"

#include "engine/base/stack_growth.h"

namespace tarnel::engine::cypher {
namespace {

// A query's fields apart from the guard logic, moved as one piece onto a fresh stack segment.
struct QueryFields {
  std::vector<Clause> clauses;
  std::vector<std::string> optimizer_tags;
};

}  // namespace

CypherQuery::CypherQuery() = default;

CypherQuery::CypherQuery(const CypherQuery& other)
    : clauses(maybe_grow([&] { return other.clauses; })),
      explain(other.explain),
      profile(other.profile),
      output_format(other.output_format),
      optimizer_tags(other.optimizer_tags) {}

CypherQuery::CypherQuery(CypherQuery&& other) noexcept = default;

CypherQuery& CypherQuery::operator=(const CypherQuery& other) {
  if (this != &other) {
    CypherQuery copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CypherQuery& CypherQuery::operator=(CypherQuery&& other) noexcept {
  if (this != &other) {
    // `other` may live inside one of this query's clauses: take it before releasing them.
    std::vector<Clause> taken = std::move(other.clauses);
    std::vector<Clause> old = std::move(clauses);
    clauses = std::move(taken);
    explain = other.explain;
    profile = other.profile;
    output_format = other.output_format;
    optimizer_tags = std::move(other.optimizer_tags);
  }
  return *this;
}

CypherQuery::~CypherQuery() {
  if (remaining_stack() >= kStackRedZone) return;
  QueryFields fields{std::move(clauses), std::move(optimizer_tags)};
  run_on_new_stack(
      kStackSegmentSize,
      [](void* p) { QueryFields dead(std::move(*static_cast<QueryFields*>(p))); }, &fields);
}

}  // namespace tarnel::engine::cypher
