/*
 * Checks that retrieval calls are keyed by their literal arguments and kept in a small fixed set
 * of slots. The arguments after the first are converted to values, which together with the
 * function name identify an entry; executor_slot_cache_get then takes the entry into a slot or
 * leaves it with the caller. Lookups compare those stored values with the argument expressions of
 * a later call. Each slot test starts from empty slots, so the order of fills inside it decides
 * what is cached.
 */
#include "engine/graph/cypher/exec/retrieval_slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/literal_call_args.h"

namespace tarnel::engine::cypher {
namespace {

using E = Expression;

// The tag tells entries apart, so a test can see which one a lookup returned.
struct Prepared : PreparedRetrieval {
  explicit Prepared(int tag) : tag(tag) {}
  int tag;
};

std::vector<Expression> call_args(std::int64_t k) {
  return {E::Variable{"n"}, E::Literal{Value::string("embedding")}, E::Literal{Value::int64(k)}};
}

// The literal arguments stay an empty optional when one of them is not a literal, which is how a
// call is marked as not cacheable.
RetrievalSlotEntry entry_for(const std::vector<Expression>& args, int tag) {
  return RetrievalSlotEntry{"vector_score", literal_call_args(args),
                            std::make_shared<Prepared>(tag)};
}

// The entry must be non-null, and the unchecked cast holds because entry_for puts a Prepared into
// each entry it builds.
int tag_of(const RetrievalSlotEntry* entry) {
  return static_cast<const Prepared&>(*entry->prepared).tag;
}

TEST(LiteralCallArgs, ConvertsTheArgumentsAfterTheFirst) {
  // A call with one argument gives a present but empty list, which differs from the absent result
  // of a non-literal call.
  const std::vector<Expression> one{E::Variable{"n"}};
  ASSERT_TRUE(literal_call_args(one).has_value());
  EXPECT_TRUE(literal_call_args(one)->empty());

  const std::vector<Expression> nested{
      E::Variable{"n"}, E::ListLiteral{{E::Literal{Value::int64(1)}, E::Literal{Value::int64(2)}}},
      E::MapLiteral{{{"b", E::Literal{Value::boolean(true)}}, {"a", E::Literal{Value::null()}}}}};
  const auto values = literal_call_args(nested);
  ASSERT_TRUE(values.has_value());
  ASSERT_EQ(values->size(), 2u);
  EXPECT_TRUE(value_eq((*values)[0], Value::list({Value::int64(1), Value::int64(2)})));
  EXPECT_EQ((*values)[1].kind(), ValueKind::Map);

  // One non-literal argument makes the whole result absent, even when it follows a literal or sits
  // inside a list.
  const std::vector<Expression> parameter{E::Variable{"n"}, E::Literal{Value::int64(1)},
                                          E::Parameter{"q"}};
  EXPECT_FALSE(literal_call_args(parameter).has_value());
  const std::vector<Expression> inner_variable{
      E::Variable{"n"}, E::ListLiteral{{E::Literal{Value::int64(1)}, E::Variable{"x"}}}};
  EXPECT_FALSE(literal_call_args(inner_variable).has_value());
}

TEST(LiteralCallArgs, ComparesAStoredValueWithALiteralExpression) {
  // The second element is a float on purpose: 2.0 against an integer 2 must not match, so a key
  // never matches across number kinds. A list already folded into one literal must match just like
  // a list written out.
  const Value pair = Value::list({Value::int64(1), Value::float64(2.0)});
  struct Case {
    const char* name;
    Expression expression;
    bool expected;
  };
  const std::vector<Case> cases{
      {"scalar literal", E::Literal{Value::int64(1)}, false},
      {"equal list", E::ListLiteral{{E::Literal{Value::int64(1)}, E::Literal{Value::float64(2.0)}}},
       true},
      {"element of another kind",
       E::ListLiteral{{E::Literal{Value::int64(1)}, E::Literal{Value::int64(2)}}}, false},
      {"shorter list", E::ListLiteral{{E::Literal{Value::int64(1)}}}, false},
      {"folded list", E::Literal{pair}, true},
      {"non-literal element", E::ListLiteral{{E::Literal{Value::int64(1)}, E::Variable{"x"}}},
       false},
      {"parameter", E::Parameter{"q"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(value_equals_literal(pair, c.expression), c.expected);
  }
  const Value map = Value::map(prop_map_from_pairs({{"a", Value::boolean(true)}}));
  EXPECT_TRUE(value_equals_literal(map, E::MapLiteral{{{"a", E::Literal{Value::boolean(true)}}}}));
  EXPECT_FALSE(
      value_equals_literal(map, E::MapLiteral{{{"a", E::Literal{Value::boolean(false)}}}}));
}

TEST(RetrievalSlots, FindsAFilledSlotByNameAndLiteralArguments) {
  RetrievalSlots slots;
  auto entry = entry_for(call_args(5), 1);
  const RetrievalSlotEntry* cached = executor_slot_cache_get(slots, entry);
  ASSERT_NE(cached, nullptr);
  // Comparing pointers shows that the lookup returns the stored entry itself, not an equal one.
  EXPECT_EQ(retrieval_cache_lookup(slots, "vector_score", call_args(5)), cached);
  EXPECT_EQ(retrieval_cache_lookup(slots, "vector_score", call_args(6)), nullptr);
  EXPECT_EQ(retrieval_cache_lookup(slots, "text_score", call_args(5)), nullptr);
  // Without k the arguments are a prefix of the stored ones, and a prefix must miss.
  auto shorter = call_args(5);
  shorter.pop_back();
  EXPECT_EQ(retrieval_cache_lookup(slots, "vector_score", shorter), nullptr);
}

TEST(RetrievalSlots, AFifthCallWorksUncached) {
  RetrievalSlots slots;
  for (int k = 0; k < 4; ++k) {
    auto entry = entry_for(call_args(k), k);
    ASSERT_NE(executor_slot_cache_get(slots, entry), nullptr);
  }
  // Four entries fill the slots, so k = 4 finds no room. The refusal must not consume the entry,
  // since the caller still needs its prepared state.
  auto fifth = entry_for(call_args(4), 4);
  EXPECT_EQ(executor_slot_cache_get(slots, fifth), nullptr);
  ASSERT_NE(fifth.prepared, nullptr);  // handed back whole
  EXPECT_EQ(static_cast<const Prepared&>(*fifth.prepared).tag, 4);
  // The refused fifth call evicted nothing: k = 0 to 3 still return their own tags.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(tag_of(retrieval_cache_lookup(slots, "vector_score", call_args(k))), k);
  }
  EXPECT_EQ(retrieval_cache_lookup(slots, "vector_score", call_args(4)), nullptr);
}

TEST(RetrievalSlots, ANonLiteralCallIsNeverCached) {
  RetrievalSlots slots;
  const std::vector<Expression> args{E::Variable{"n"}, E::Variable{"v"}};
  auto entry = entry_for(args, 1);
  EXPECT_EQ(executor_slot_cache_get(slots, entry), nullptr);
  // The first slot is still free, so the refused entry used up no place.
  EXPECT_EQ(slots[0].get(), nullptr);
}

TEST(TextScoreSlot, AnswersOnlyItsOwnKey) {
  TextScoreSlot slot;
  TextScoreEntry entry{"Doc", "body", "graph engine", nullptr};
  ASSERT_NE(slot.try_fill(entry), nullptr);
  EXPECT_NE(text_score_lookup(slot, "Doc", "body", "graph engine"), nullptr);
  EXPECT_EQ(text_score_lookup(slot, "Doc", "body", "graph"), nullptr);
  // The single slot is already taken, so a second fill returns null and leaves the offered entry's
  // strings in place.
  TextScoreEntry other{"Doc", "title", "x", nullptr};
  EXPECT_EQ(slot.try_fill(other), nullptr);
  EXPECT_EQ(other.property, "title");
}

}  // namespace
}  // namespace tarnel::engine::cypher
