/*
 * Exercises the caches that let a query reuse a prepared retrieval or text-scoring call. The
 * call's arguments after the node are turned into literal forms, which together with the node type
 * make the key. An offer either stores the entry in a free slot or hands it back to the caller,
 * and a lookup compares the stored forms with the argument expressions as written. The first tests
 * cover forms on their own, the later ones the slots built on them, including offers from several
 * threads.
 */
#include "engine/graph/cypher/exec/functions/retrieval_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/functions/literal_call_args.h"
#include "engine/graph/cypher/exec/functions/retrieval_key.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"
#include "tests/engine/graph/cypher/exec/retrieval_cache_probe.h"

namespace tarnel::engine::cypher {
namespace retrieval_slots_tests {
namespace {

using cache_probe::form_text;
using E = Expression;

// A prepared call that carries a number, so a test can tell which entry a lookup returned. The
// forms that make the key sit in the base class.
struct Prepared : KeyedRetrieval {
  explicit Prepared(int tag) : tag(tag) {}
  int tag;
};

// The arguments of "f(n, <text>)" as the parser gives them, the node first.
std::vector<Expression> parsed_args(const std::string& text) {
  const Expression call = query_test::parse_expression("f(n, " + text + ")");
  // as gives a null pointer when the expression is of another kind. The helper then records a
  // failure and returns an empty list, because an ASSERT cannot be used in a function that returns
  // a value.
  const auto* f = call.as<E::FunctionCall>();
  EXPECT_NE(f, nullptr) << text;
  return f != nullptr ? f->args : std::vector<Expression>{};
}

// The one argument of "f(n, <text>)".
Expression parsed_arg(const std::string& text) { return parsed_args(text).back(); }

// Builds an entry the way a caller would before offering it. For arguments without a literal form,
// such as n.vec, literal_forms stays empty and the entry has no key.
RetrievalSlotEntry entry_for(const std::string& type_name, const std::vector<Expression>& args,
                             int tag) {
  auto prepared = std::make_shared<Prepared>(tag);
  prepared->literal_forms = literal_call_args(args);
  std::optional<std::vector<Value>> has_key;
  // An engaged but empty vector marks that a key exists; an empty optional marks that the call has
  // none. The forms themselves are read from the prepared call.
  if (prepared->literal_forms) has_key.emplace();
  return RetrievalSlotEntry{type_name, std::move(has_key), std::move(prepared)};
}

int tag_of(const RetrievalSlotEntry* entry) {
  // The cast is unchecked, so it holds only for entries whose prepared call was built as Prepared,
  // as entry_for does. -1 stands for no entry and cannot clash with the tags, which are zero or
  // more.
  return entry != nullptr ? static_cast<const Prepared&>(*entry->prepared).tag : -1;
}

// A form exists for scalars, parameters, flat lists of literals, and maps that may nest. A
// parameter is accepted as a map value but not as a list item, and a list inside a list is
// refused. Maps keep the written order of their keys, b before a here. Anything read from the row
// or computed has no form, even a constant sum such as 1 + 2.
TEST(LiteralForms, ReadsTheFormOfEachExpressionKind) {
  struct Case {
    const char* expression;
    const char* form;  // or "none"
  };
  const std::vector<Case> cases{
      {"1", "Int64(1)"},
      {"'emb'", "String(\"emb\")"},
      {"null", "Null"},
      {"[1, 2, 3]", "list[Int64(1), Int64(2), Int64(3)]"},
      {"[]", "list[]"},
      {"[[1], 2]", "none"},
      {"[1, n.x]", "none"},
      {"[1, $p]", "none"},
      {"$q", "$q"},
      {"{exact: true}", "map{exact: Boolean(true)}"},
      {"{b: $p, a: [1, 2], c: {d: 'x'}}",
       "map{b: $p, a: list[Int64(1), Int64(2)], c: map{d: String(\"x\")}}"},
      {"{}", "map{}"},
      {"{a: n.x}", "none"},
      {"{a: [[1]]}", "none"},
      {"n", "none"},
      {"n.vec", "none"},
      {"1 + 2", "none"},
      {"toFloat(1)", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const std::optional<LiteralValue> form = literal_to_value(parsed_arg(c.expression));
    EXPECT_EQ(form ? form_text(*form) : "none", c.form);
    // The yes-or-no check must agree with the conversion for each kind of expression, since
    // callers may ask it without building the form.
    EXPECT_EQ(has_literal_form(parsed_arg(c.expression)), form.has_value());
  }
  // A literal holding a list (as folding leaves one) is a value form, not a list form.
  const std::optional<LiteralValue> folded =
      literal_to_value(E::Literal{Value::list({Value::int64(1)})});
  ASSERT_TRUE(folded.has_value());
  EXPECT_EQ(form_text(*folded), "List([Int64(1)])");
}

// The comparison follows the text of the call, not its meaning: maps with the same pairs in
// another order differ, and 1 differs from 1.0. A parameter matches only a parameter of the same
// name, never a literal that could be its value.
TEST(LiteralForms, ComparesAFormWithAnExpressionAsWritten) {
  struct Case {
    const char* stored;
    const char* expression;
    bool equal;
  };
  const std::vector<Case> cases{
      {"{exact: true}", "{exact: true}", true},
      {"{exact: true}", "{exact: false}", false},
      {"{exact: true}", "{exact: true, k: 1}", false},
      {"{a: 1, b: 2}", "{b: 2, a: 1}", false},
      {"{a: [1, 2], b: $p}", "{a: [1, 2], b: $p}", true},
      {"{a: [1, 2], b: $p}", "{a: [1, 2], b: $q}", false},
      {"{a: 1}", "{a: n.x}", false},
      {"$a", "$a", true},
      {"$a", "$b", false},
      {"$a", "[0, 1]", false},
      {"$a", "'a'", false},
      {"[1, 2, 3]", "[1, 2, 3]", true},
      {"[1, 2, 3]", "[1, 2]", false},
      {"[1, 2, 3]", "[1, 2, 3.0]", false},
      {"[1, 2, 3]", "[1, 2, n.x]", false},
      {"[1, 2, 3]", "$a", false},
      {"[]", "[]", true},
      {"1", "1", true},
      {"1", "1.0", false},
      {"1", "[1]", false},
      {"'emb'", "'emb'", true},
      {"'emb'", "'summary'", false},
      {"null", "null", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " against " + c.expression);
    const std::optional<LiteralValue> stored = literal_to_value(parsed_arg(c.stored));
    // The stored side must have a form. The other side need not: n.x has none and simply compares
    // as unequal.
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(value_equals_literal(*stored, parsed_arg(c.expression)), c.equal);
  }
  // A value form holding a list answers only a literal of that value, never a list literal.
  const LiteralValue value_list{Value::list({Value::int64(1), Value::int64(2)})};
  EXPECT_TRUE(value_equals_literal(value_list,
                                   E::Literal{Value::list({Value::int64(1), Value::int64(2)})}));
  EXPECT_FALSE(value_equals_literal(value_list, parsed_arg("[1, 2]")));
}

// The first argument is the node, so it is skipped: a call with the node alone gives an engaged,
// empty list, which is different from having no forms. A single argument without a form refuses
// the entire call.
TEST(LiteralForms, ConvertsTheArgumentsAfterTheFirst) {
  const std::vector<Expression> one{E::Variable{"n"}};
  ASSERT_TRUE(literal_call_args(one).has_value());
  EXPECT_TRUE(literal_call_args(one)->empty());

  const auto forms = literal_call_args(parsed_args("'emb', $q, {exact: true}"));
  ASSERT_TRUE(forms.has_value());
  // The size must be settled before the three elements are indexed.
  ASSERT_EQ(forms->size(), 3U);
  EXPECT_EQ(form_text((*forms)[0]), "String(\"emb\")");
  EXPECT_EQ(form_text((*forms)[1]), "$q");
  EXPECT_EQ(form_text((*forms)[2]), "map{exact: Boolean(true)}");

  EXPECT_FALSE(literal_call_args(parsed_args("'emb', n.vec")).has_value());
  EXPECT_FALSE(literal_call_args(parsed_args("'emb', [[1], 2]")).has_value());

  // The check alone agrees, without building the forms.
  EXPECT_TRUE(literal_call_args_have_forms(one));
  EXPECT_TRUE(literal_call_args_have_forms(parsed_args("'emb', $q, {exact: true}")));
  EXPECT_FALSE(literal_call_args_have_forms(parsed_args("'emb', n.vec")));
  EXPECT_FALSE(literal_call_args_have_forms(parsed_args("'emb', [[1], 2]")));
  EXPECT_FALSE(literal_call_args_have_forms(parsed_args("'emb', $q, {exact: n.x}")));
}

// A parameter has a form but no value at this point, because no parameter values are supplied. One
// parameter inside a map is enough to leave the whole map without a value.
TEST(LiteralForms, GivesTheValueOfAFormWithoutParameters) {
  struct Case {
    const char* expression;
    const char* value;  // or "none"
  };
  const std::vector<Case> cases{
      {"[1, 2]", "List([Int64(1), Int64(2)])"},
      {"'cosine'", "String(\"cosine\")"},
      {"$p", "none"},
      {"{exact: $e}", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const std::optional<LiteralValue> form = literal_to_value(parsed_arg(c.expression));
    ASSERT_TRUE(form.has_value());
    const std::optional<Value> value = literal_form_value(*form);
    EXPECT_EQ(value ? debug_string(*value) : "none", c.value);
  }
  const std::optional<Value> map =
      literal_form_value(*literal_to_value(parsed_arg("{exact: true}")));
  ASSERT_TRUE(map.has_value());
  // Compares the values themselves instead of their debug text, which the table above uses for the
  // list and the string.
  EXPECT_TRUE(value_eq(*map, Value::map(prop_map_from_pairs({{"exact", Value::boolean(true)}}))));
}

TEST(RetrievalSlots, FindsAFilledSlotByNodeTypeAndForms) {
  RetrievalSlots slots;
  auto entry = entry_for("Doc", parsed_args("'emb', [1, 0], {exact: true}"), 1);
  // The returned pointer refers to the entry now held in a slot; the lookup below must return that
  // very pointer and not an equal copy.
  const RetrievalSlotEntry* cached = executor_slot_cache_get(slots, entry);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(retrieval_cache_lookup(slots, "Doc", parsed_args("'emb', [1, 0], {exact: true}")),
            cached);
  // Each of these differs from the stored call in one respect: a map value, the number of
  // arguments, the order of the list, or the property name.
  const std::vector<std::string> misses{"'emb', [1, 0], {exact: false}", "'emb', [1, 0]",
                                        "'emb', [0, 1], {exact: true}",
                                        "'emb2', [1, 0], {exact: true}"};
  for (const std::string& args : misses) {
    SCOPED_TRACE(args);
    EXPECT_EQ(retrieval_cache_lookup(slots, "Doc", parsed_args(args)), nullptr);
  }
  EXPECT_EQ(retrieval_cache_lookup(slots, "Note", parsed_args("'emb', [1, 0], {exact: true}")),
            nullptr);
}

// The key holds the parameter's name and not its value, so $a and $b occupy separate slots even if
// a query passes the same value for both. Filling the second slot leaves the first entry
// reachable.
TEST(RetrievalSlots, ParametersAreKeyedByName) {
  RetrievalSlots slots;
  auto a = entry_for("Doc", parsed_args("'emb', $a"), 1);
  ASSERT_NE(executor_slot_cache_get(slots, a), nullptr);
  EXPECT_EQ(tag_of(retrieval_cache_lookup(slots, "Doc", parsed_args("'emb', $a"))), 1);
  EXPECT_EQ(retrieval_cache_lookup(slots, "Doc", parsed_args("'emb', $b")), nullptr);
  auto b = entry_for("Doc", parsed_args("'emb', $b"), 2);
  ASSERT_NE(executor_slot_cache_get(slots, b), nullptr);
  EXPECT_EQ(tag_of(retrieval_cache_lookup(slots, "Doc", parsed_args("'emb', $b"))), 2);
  EXPECT_EQ(tag_of(retrieval_cache_lookup(slots, "Doc", parsed_args("'emb', $a"))), 1);
}

TEST(RetrievalSlots, AFifthKeyWorksUncached) {
  RetrievalSlots slots;
  const auto args = [](int k) { return parsed_args("'emb', [" + std::to_string(k) + ", 0]"); };
  // Four different keys take the four slots, using the lists [0, 0] to [3, 0].
  for (int k = 0; k < 4; ++k) {
    auto entry = entry_for("Doc", args(k), k);
    ASSERT_NE(executor_slot_cache_get(slots, entry), nullptr);
  }
  auto fifth = entry_for("Doc", args(4), 4);
  const auto offered = executor_slot_cache_offer(slots, fifth);
  // The answer has two layers: the outer optional must be engaged, and the null pointer inside it
  // says that nothing was cached.
  ASSERT_TRUE(offered.has_value());
  EXPECT_EQ(*offered, nullptr);
  ASSERT_NE(fifth.prepared, nullptr);  // handed back whole
  EXPECT_EQ(static_cast<const Prepared&>(*fifth.prepared).tag, 4);
  // A full cache does not evict: the four earlier keys still answer with their own tags.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(tag_of(retrieval_cache_lookup(slots, "Doc", args(k))), k);
  }
  EXPECT_EQ(retrieval_cache_lookup(slots, "Doc", args(4)), nullptr);
}

TEST(RetrievalSlots, ACallWithoutAKeyIsNeverCached) {
  RetrievalSlots slots;
  auto row_dependent = entry_for("Doc", parsed_args("'emb', n.vec"), 1);
  // The argument n.vec changes from row to row, so a prepared call built for one row must not
  // answer for the next.
  EXPECT_EQ(executor_slot_cache_get(slots, row_dependent), nullptr);
  // Prepared state that carries no forms has no key either, whatever the entry says.
  RetrievalSlotEntry unkeyed{"Doc", std::vector<Value>{}, std::make_shared<PreparedRetrieval>()};
  EXPECT_EQ(executor_slot_cache_get(slots, unkeyed), nullptr);
  // A refused offer must leave the prepared call with its owner, who still has to use it for this
  // row.
  ASSERT_NE(unkeyed.prepared, nullptr);
  for (const auto& slot : slots) EXPECT_EQ(slot.get(), nullptr);
}

// Threads offering the same key at once: each slot is filled by exactly one of them, and every
// thread ends with a usable prepared call, cached or its own.
TEST(RetrievalSlots, ConcurrentOffersFillEachSlotOnce) {
  RetrievalSlots slots;
  // Twice as many threads as slots, so some offers must be handed back.
  constexpr int kThreads = 8;
  // Each thread writes only the element at its own index, so the vector needs no lock. It must
  // have its full size before the threads start.
  std::vector<int> used(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads run. The other captures are
    // references, which stay valid because the threads are joined before the function ends.
    threads.emplace_back([&, t] {
      auto entry = entry_for("Doc", parsed_args("'emb', $q"), t);
      const auto cached = executor_slot_cache_offer(slots, entry);
      // A failing ASSERT returns from the lambda only, not from the test. used[t] then stays -1
      // and the last check reports that thread.
      ASSERT_TRUE(cached.has_value());
      // A thread uses the stored entry if its offer was taken, and otherwise the entry it still
      // holds.
      used[t] = *cached != nullptr ? tag_of(*cached) : tag_of(&entry);
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<int> slot_tags;
  for (const auto& slot : slots) {
    // The key is the same in each thread, yet all slots end up filled: an offer takes a free slot
    // without first searching for an equal key.
    ASSERT_NE(slot.get(), nullptr);
    slot_tags.push_back(tag_of(slot.get()));
  }
  std::sort(slot_tags.begin(), slot_tags.end());
  // unique detects only neighbouring duplicates, hence the sort. If it returns the end of the
  // range, no tag occurs twice and no entry landed in two slots.
  EXPECT_EQ(std::unique(slot_tags.begin(), slot_tags.end()), slot_tags.end());
  // Each thread ends with its own prepared call, never one that another thread stored under the
  // same key.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(used[t], t);
}

// There is one slot, and node type, property and query text must match exactly: "graph" does not
// find "graph engine". Once filled, the slot refuses a second entry and leaves it intact, as the
// property check on the refused entry shows.
TEST(TextScoreSlot, AnswersOnlyItsOwnKey) {
  TextScoreSlot slot;
  TextScoreEntry entry{"Doc", "body", "graph engine", nullptr};
  ASSERT_NE(slot.try_fill(entry), nullptr);
  EXPECT_NE(text_score_lookup(slot, "Doc", "body", "graph engine"), nullptr);
  EXPECT_EQ(text_score_lookup(slot, "Doc", "body", "graph"), nullptr);
  TextScoreEntry other{"Doc", "title", "x", nullptr};
  EXPECT_EQ(slot.try_fill(other), nullptr);
  EXPECT_EQ(other.property, "title");
}

TEST(Bm25Slot, KeysByNodeTypeAndTheFormsOfPropertyAndQuery) {
  struct Query : KeyedTextQuery {};
  // Node type and property are the same in each entry built here, so what tells the entries apart
  // is the forms made from the arguments.
  const auto entry_of = [](const std::string& args) {
    auto prepared = std::make_shared<Query>();
    prepared->literal_forms = literal_call_args(parsed_args(args));
    return TextScoreEntry{"Doc", "body", "", std::move(prepared)};
  };
  TextScoreSlot slot;
  auto row_dependent = entry_of("'body', n.body");
  const auto refused = bm25_slot_offer(slot, row_dependent);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, nullptr);
  // A refused offer must not use up the slot, or the keyed offer below could not be stored.
  EXPECT_EQ(slot.get(), nullptr);

  auto entry = entry_of("'body', $q");
  const auto cached = bm25_slot_offer(slot, entry);
  ASSERT_TRUE(cached.has_value());
  ASSERT_NE(*cached, nullptr);
  // A hit needs the node type, the property form and the query form together; the three lookups
  // that follow each change one of them.
  EXPECT_EQ(bm25_slot_lookup(slot, "Doc", parsed_args("'body', $q")), *cached);
  EXPECT_EQ(bm25_slot_lookup(slot, "Doc", parsed_args("'body', $r")), nullptr);
  EXPECT_EQ(bm25_slot_lookup(slot, "Doc", parsed_args("'title', $q")), nullptr);
  EXPECT_EQ(bm25_slot_lookup(slot, "Note", parsed_args("'body', $q")), nullptr);

  auto later = entry_of("'body', 'graph'");
  const auto handed_back = bm25_slot_offer(slot, later);
  ASSERT_TRUE(handed_back.has_value());
  EXPECT_EQ(*handed_back, nullptr);
  // The slot was already taken, so the later entry comes back with its prepared call still
  // attached.
  EXPECT_NE(later.prepared, nullptr);
}

}  // namespace
}  // namespace retrieval_slots_tests
}  // namespace tarnel::engine::cypher
