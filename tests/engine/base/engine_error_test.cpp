/*
 * Holds the user-visible wording of the engine's errors and their debug form to exact strings. An
 * `EngineError` wraps one of many alternatives in `kind`; some of these carry an error type of
 * their own, whose text is produced by a separate function and then prefixed. The tests cover the
 * full display text first, then the wrapped expression and validation texts without a prefix, and
 * last the debug form with variant names and positions.
 */
#include "engine/base/engine_error.h"

#include <gtest/gtest.h>

namespace tarnel::engine {
namespace engine_error_tests {
namespace {

using E = EngineError;

TEST(EngineError, DisplaysEveryVariantsText) {
  struct Case {
    const char* name;
    EngineError error;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"syntax with position", E::syntax("Unexpected token", 1, 20),
       "Cypher syntax error at line 1, col 20: Unexpected token"},
      {"syntax with line only", E::syntax("bad", 3, std::nullopt), "Cypher syntax error: bad"},
      {"syntax with column only", E::syntax("bad", std::nullopt, 4), "Cypher syntax error: bad"},
      {"syntax without position", E::syntax("Empty query"), "Cypher syntax error: Empty query"},
      {"timeout with limit", E::CypherTimeout{1500, 1000, "Query timed out"},
       "Query timed out (elapsed 1500ms, limit 1000ms)"},
      {"timeout without limit", E::CypherTimeout{1500, 0, "Query timed out"}, "Query timed out"},
      {"execution with position",
       E::CypherExecution{"boom", std::pair<std::uint64_t, std::uint64_t>{2, 5}},
       "Cypher execution error at line 2, col 5: boom"},
      {"execution without position", E::execution("boom"), "Cypher execution error: boom"},
      {"type mismatch", E::CypherTypeMismatch{"INTEGER", "STRING", "SET n.age"},
       "Cypher type mismatch in SET n.age: expected INTEGER, found STRING"},
      {"cancelled", E::Cancelled{}, "Query cancelled"},
      {"schema hides its kind", E::Schema{SchemaErrorKind::UndefinedVariable, "x is not defined"},
       "Schema error: x is not defined"},
      {"validation",
       E::Validation{SchemaValidationError{
           SchemaValidationError::MissingRequiredField{"Person", "Ann", "age"}}},
       "Validation error: Missing required field 'age' on Person node 'Ann'"},
      {"constraint violation prints its message only",
       E::ConstraintViolation{"UNIQUE", "Person", {"id"}, "(:Person {id})", "duplicate id 7"},
       "duplicate id 7"},
      {"constraint creation prints its message only",
       E::ConstraintCreationFailed{"KEY", "Person", {"a", "b"}, "d", "cannot create"},
       "cannot create"},
      {"transaction conflict", E::TransactionConflict{3, 5},
       "Transaction conflict: the graph was modified since begin() (began at version 3, now at "
       "version 5), so this transaction's changes are based on a stale snapshot and were not "
       "applied. Retry the transaction \xE2\x80\x94 re-run the work against a fresh begin()."},
      {"expression", E::Expr{ExpressionEvalError{ExpressionEvalError::DivByZero{}}},
       "Expression error: division by zero"},
      {"node not found quotes the id", E::NodeNotFound{"Person", "42"},
       "Node not found: Person with id \"42\""},
      {"node not found escapes the id", E::NodeNotFound{"Person", "a\"b\\c\n"},
       "Node not found: Person with id \"a\\\"b\\\\c\\n\""},
      {"connection not found", E::ConnectionNotFound{"KNOWS"}, "Connection type not found: KNOWS"},
      {"property not found", E::PropertyNotFound{"Person", "agee"},
       "Property 'agee' not found on Person"},
      {"file not found", E::FileNotFound{"/tmp/g.tarnel"}, "File not found: /tmp/g.tarnel"},
      {"file not found with invalid UTF-8",
       E::FileNotFound{std::string("/tmp/a\xFF"
                                   "b")},
       "File not found: /tmp/a\xEF\xBF\xBD"
       "b"},
      {"file format", E::FileFormat{"/g", "bad magic"}, "File format error (/g): bad magic"},
      {"file io", E::FileIo{IoError::from_errno(ENOENT)},
       "File I/O error: " + IoError::from_errno(ENOENT).message},
      {"memory ceiling", E::LoadMemoryLimit{"needs 3 GiB"},
       "Load refused by the memory ceiling: needs 3 GiB"},
      {"invalid argument", E::InvalidArgument{"limit", "a positive integer", "-1"},
       "Invalid argument 'limit': expected a positive integer, found -1"},
      {"argument", E::Argument{"bad"}, "Invalid argument: bad"},
      {"missing argument", E::MissingArgument{"path"}, "Missing required argument: path"},
      {"interner collision", E::InternerCollision{InternerCollision{77, "old", "new"}},
       "InternedKey hash collision at 77: 'new' conflicts with 'old'"},
      {"internal", E::internal("lock poisoned", "plan_cache"),
       "Internal error at plan_cache: lock poisoned"},
  };
  // The trace names the failing row, since all rows share one assertion.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fmt_engine_error(c.error), c.expected);
  }
}

TEST(EngineError, WrappedExpressionErrorTexts) {
  using X = ExpressionEvalError;
  // `expected` holds the bare text; the "Expression error: " prefix is added only when the error
  // is shown through `EngineError`, as the "expression" row of the display table checks.
  struct Case {
    const char* name;
    X error;
    const char* expected;
  };
  // In `WrongArgs` the middle value is free text, not a number, so a range such as "2 or 3" can be
  // inserted as it stands. The last value is the count of arguments received.
  const Case cases[] = {
      {"parse", X{X::Parse{"eof"}}, "parse: eof"},
      {"undefined", X{X::UndefinedIdent{"n"}}, "undefined identifier: n"},
      {"unknown function", X{X::UnknownFunction{"foo"}}, "unknown function: foo"},
      {"wrong args", X{X::WrongArgs{"substring", "2 or 3", 1}},
       "substring: expected 2 or 3 args, got 1"},
      {"type", X{X::TypeError{"cannot add"}}, "type error: cannot add"},
      {"division", X{X::DivByZero{}}, "division by zero"},
      {"aggregate", X{X::AggregateOutsideAgg{"sum"}},
       "aggregate function 'sum' used outside aggregate context"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expression_eval_error_text(c.error), c.expected);
  }
}

TEST(EngineError, WrappedValidationErrorTexts) {
  using V = SchemaValidationError;
  struct Case {
    const char* name;
    V error;
    const char* expected;
  };
  // The fields are positional strings, so swapping two of them still compiles and only the text
  // reveals it. For the endpoint row the order is connection, expected source, expected target,
  // found source, found target: "Person", "Person", "City", "Person" reads as Person->Person
  // against City->Person. The comparison covers spacing too, including the two blanks before "but
  // found".
  const Case cases[] = {
      {"missing field", V{V::MissingRequiredField{"Person", "Ann", "age"}},
       "Missing required field 'age' on Person node 'Ann'"},
      {"type mismatch", V{V::TypeMismatch{"Person", "Ann", "age", "integer", "string"}},
       "Type mismatch on Person node 'Ann': field 'age' expected integer, got string"},
      {"endpoint", V{V::InvalidConnectionEndpoint{"KNOWS", "Person", "Person", "City", "Person"}},
       "Invalid connection 'KNOWS': expected Person->Person  but found City->Person"},
      {"connection property", V{V::MissingConnectionProperty{"KNOWS", "Ann", "Bob", "since"}},
       "Missing required property 'since' on KNOWS connection from 'Ann' to 'Bob'"},
      {"undefined node type", V{V::UndefinedNodeType{"Ghost", 3}},
       "Node type 'Ghost' (3 nodes) exists in graph but not defined in schema"},
      {"undefined connection type", V{V::UndefinedConnectionType{"HAUNTS", 2}},
       "Connection type 'HAUNTS' (2 connections) exists in graph but not defined in schema"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(schema_validation_error_text(c.error), c.expected);
  }
}

TEST(EngineError, DerivedFormNamesVariantAndFields) {
  struct Case {
    const char* name;
    EngineError error;
    const char* expected;
  };
  // The debug form follows a fixed grammar. Alternatives with named fields print braces, those
  // holding a single value print parentheses, and one without data prints its bare name. An
  // optional number appears as `Some(1)` or `None`, strings are quoted, and a wrapped error is
  // nested in full, which is why `InternerCollision` appears twice in its row. Unlike the display
  // text, this form does show the kind of a schema error.
  const std::vector<Case> cases = {
      {"syntax", E::syntax("m", 1, std::nullopt),
       "CypherSyntax { message: \"m\", line: Some(1), col: None }"},
      {"unit variant", E::Cancelled{}, "Cancelled"},
      {"schema kind", E::Schema{SchemaErrorKind::UnknownNodeType, "x"},
       "Schema { kind: UnknownNodeType, message: \"x\" }"},
      {"wrapped", E::Expr{ExpressionEvalError{ExpressionEvalError::WrongArgs{"f", "1", 2}}},
       "Expr(WrongArgs { name: \"f\", expected: \"1\", got: 2 })"},
      {"single value", E::MissingArgument{"path"}, "MissingArgument(\"path\")"},
      {"interner", E::InternerCollision{InternerCollision{5, "a", "b"}},
       "InternerCollision(InternerCollision { key: 5, existing: \"a\", conflicting: \"b\" })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine_error_debug(c.error), c.expected);
  }
  EXPECT_EQ(engine_error_variant_name(E::Internal{"m", "l"}), "Internal");
  // `index()` is the position of the held alternative, so these two checks pin the order of the
  // list: the syntax error comes first and `Internal` has 22 alternatives before it. Adding,
  // removing or moving an alternative ahead of `Internal` changes the second number.
  EXPECT_EQ(E::syntax("m").kind.index(), 0u);
  EXPECT_EQ(EngineError(E::Internal{"m", "l"}).kind.index(), 22u);
  EXPECT_EQ(schema_error_kind_name(SchemaErrorKind::UnknownProperty), "UnknownProperty");
}

}  // namespace
}  // namespace engine_error_tests
}  // namespace tarnel::engine
