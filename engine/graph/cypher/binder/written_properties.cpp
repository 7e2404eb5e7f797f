/*
 * Gathers assignments from a clause tree into two sets, using a worklist instead of recursion.
 * Each list taken from the worklist has its SET and MERGE items recorded and its nested lists
 * queued. The order of visits does not matter, since the sets only grow and duplicates collapse.
 */
#include "engine/graph/cypher/binder/written_properties.h"

namespace tarnel::engine::cypher {
namespace {

// SET v.a = 1 records (v, a), and SET v += {a: 1, b: 2} records (v, a) and (v, b). With a
// parameter as the map the keys are not known here, so v is recorded whole.
void add_set_items(const std::vector<SetItem>& items, WrittenProperties& written) {
  for (const SetItem& item : items) {
    if (const auto* property = std::get_if<SetItem::Property>(&item.kind)) {
      written.pairs.emplace(property->variable, property->property);
    } else if (const auto* map = std::get_if<SetItem::Map>(&item.kind)) {
      if (const auto* literal = map->expression.as<Expression::MapLiteral>()) {
        for (const auto& entry : literal->entries)
          written.pairs.emplace(map->variable, entry.first);
      } else {
        written.whole_variables.insert(map->variable);
      }
    }
  }
}

}  // namespace

void collect_written_properties(const std::vector<Clause>& clauses, WrittenProperties& written) {
  // Nested clause lists go on a stack, so a deep chain of UNION sides or subqueries cannot exhaust
  // the thread's stack.
  std::vector<const std::vector<Clause>*> pending{&clauses};
  // The worklist holds pointers into the clause tree, which must stay unchanged during the walk.
  while (!pending.empty()) {
    const std::vector<Clause>* list = pending.back();
    pending.pop_back();
    for (const Clause& clause : *list) {
      if (const auto* set = clause.as<Clause::Set>()) {
        add_set_items(set->clause.items, written);
      } else if (const auto* merge = clause.as<Clause::Merge>()) {
        if (merge->clause.on_create) add_set_items(*merge->clause.on_create, written);
        if (merge->clause.on_match) add_set_items(*merge->clause.on_match, written);
      } else if (const auto* united = clause.as<Clause::Union>()) {
        pending.push_back(&united->clause.query->clauses);
      } else if (const auto* loop = clause.as<Clause::Foreach>()) {
        pending.push_back(&loop->body);
      } else if (const auto* call = clause.as<Clause::CallSubquery>()) {
        pending.push_back(&call->body->clauses);
      }
    }
  }
}

}  // namespace tarnel::engine::cypher
