#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/graph/cypher/optimizer/simplification/rewrite_passes.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {
namespace {

bool has_star_item(const std::vector<ReturnItem>& items) {
  return std::any_of(items.begin(), items.end(),
                     [](const ReturnItem& item) { return item.expression.is<Expression::Star>(); });
}

// The names a WITH passes through unchanged, or none when it does anything else.
std::optional<NameSet> passed_through_names(const Clause& clause) {
  const auto* with = clause.as<Clause::With>();
  if (with == nullptr || with->clause.distinct || with->clause.where_clause) return std::nullopt;
  NameSet names;
  for (const ReturnItem& item : with->clause.items) {
    const auto* variable = item.expression.as<Expression::Variable>();
    if (variable == nullptr || (item.alias && *item.alias != variable->name)) return std::nullopt;
    names.insert(variable->name);
  }
  return names;
}

bool has_star_projection(const Clause& clause) {
  if (const auto* ret = clause.as<Clause::Return>()) return has_star_item(ret->clause.items);
  if (const auto* with = clause.as<Clause::With>()) return has_star_item(with->clause.items);
  return false;
}

// The names the clauses after the one being decided read, each with the number of those clauses
// that read it, and the names the clauses kept before it bind. Both are brought forward one
// clause at a time, so deciding every clause costs time linear in the query's size.
class PassThroughState {
 public:
  explicit PassThroughState(const std::vector<Clause>& clauses) : reads_(clauses.size()) {
    for (std::size_t i = 0; i < clauses.size(); ++i) {
      collect_clause_variables(clauses[i], reads_[i]);
      if (i > 0) {
        for (const std::string& name : reads_[i]) ++later_readers_[name];
      }
    }
  }

  // Whether hiding everything but `passed` after clause `index` changes no later reading: no
  // name bound before it and read after it is dropped.
  [[nodiscard]] bool hides_nothing_read(const NameSet& passed) const {
    std::size_t passed_live = 0;
    for (const std::string& name : passed) {
      if (bound_.contains(name) && read_later(name)) ++passed_live;
    }
    return bound_and_read_ == passed_live;
  }

  // Moves past clause `index`: it binds its names when kept, and clause `index` + 1 stops being
  // a later reader.
  void advance(const Clause& clause, std::size_t index, bool kept) {
    if (kept) {
      NameSet bound_here;
      collect_clause_bound_names(clause, bound_here);
      for (const std::string& name : bound_here) {
        if (bound_.insert(name).second && read_later(name)) ++bound_and_read_;
      }
    }
    if (index + 1 >= reads_.size()) return;
    for (const std::string& name : reads_[index + 1]) {
      const auto it = later_readers_.find(name);
      if (--it->second == 0 && bound_.contains(name)) --bound_and_read_;
    }
  }

 private:
  [[nodiscard]] bool read_later(const std::string& name) const {
    const auto it = later_readers_.find(name);
    return it != later_readers_.end() && it->second > 0;
  }

  std::vector<NameSet> reads_;  // per clause, the names it reads
  std::unordered_map<std::string, std::size_t> later_readers_;
  NameSet bound_;
  std::size_t bound_and_read_ = 0;  // names in `bound_` that a later clause reads
};

}  // namespace

// A WITH that only passes names through is dropped when nothing after it reads a name it hides.
// A later RETURN * or WITH * would see what the WITH hides, so it pins the WITH; so does an ORDER
// BY, SKIP or LIMIT right after it, and a trailing procedure CALL.
void fold_pass_through_with(CypherQuery& query, const OptimizerContext&) {
  std::vector<Clause>& clauses = query.clauses;
  if (clauses.empty()) return;
  std::size_t last_star = clauses.size();  // none
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    if (has_star_projection(clauses[i])) last_star = i;
  }
  const bool ends_in_call = clauses.back().is<Clause::Call>();
  PassThroughState state(clauses);
  std::vector<bool> keep(clauses.size(), true);
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    const std::optional<NameSet> passed = passed_through_names(clauses[i]);
    bool fold =
        passed.has_value() && !ends_in_call && !(last_star != clauses.size() && last_star > i);
    if (fold && i + 1 < clauses.size()) {
      const Clause& next = clauses[i + 1];
      fold = !next.is<Clause::OrderBy>() && !next.is<Clause::Skip>() && !next.is<Clause::Limit>();
    }
    if (fold) fold = state.hides_nothing_read(*passed);
    keep[i] = !fold;
    state.advance(clauses[i], i, keep[i]);
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    if (!keep[i]) continue;
    if (out != i) clauses[out] = std::move(clauses[i]);
    ++out;
  }
  clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(out), clauses.end());
}

}  // namespace tarnel::engine::cypher
