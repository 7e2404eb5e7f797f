/*
 * Covers the statements that create, drop or show indexes and constraints, and the SHOW commands
 * for procedures, functions and the ontology. Accepted statements go through command, which
 * demands a lone schema clause and returns its debug rendering, so optional parts left out appear
 * as None, false or an empty list. Refused ones go through parse_error_head and are compared by
 * message. Together the two tables also mark out where tokens after a command are rejected and
 * where they are left unread.
 */
#include "engine/graph/cypher/parser/statement_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/graph/cypher/ast/render.h"
#include "tests/engine/graph/cypher/parser/tree_text.h"

namespace tarnel::engine::cypher {
namespace schema_commands_tests {
namespace {

using testing::parse_error_head;

// The debug rendering of the single schema command of a statement.
std::string command(const std::string& text) {
  // The text goes through the general entry point for queries, so the tables also show that these
  // statements are recognised there.
  auto r = tokenize_and_parse(text);
  // The helper takes the query text, not the error held in r. No expected rendering starts with
  // this prefix, so a refused statement fails its case with the reason in view.
  if (!r) return "error: " + parse_error_head(text);
  // A schema command has to be the sole clause. Checking its kind first also ensures that the
  // pointer read on the next line is not null.
  if (r->clauses.size() != 1 || !r->clauses[0].is<Clause::Schema>()) return "not a schema command";
  return debug_string(r->clauses[0].as<Clause::Schema>()->command);
}

// One shape for two tables: expected is a debug rendering in the first and an error message in the
// second.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

// An index created without a type word is Unspecified, which is kept apart from Range. Of OPTIONS
// the tree shows just has_options. The arrows of a relationship pattern leave no trace:
// ()<-[r:KNOWS]->() gives the same target as ()-[r:KNOWS]-(). For TEXT the parser returns the type
// and name and does not read on, which lets "garbage (" pass. DROP INDEX joins a dotted or
// composite reference into one name, Person.(a, b) becoming Person.(a,b), while its FOR form
// yields a target with a property list.
TEST(SchemaCommands, Parses) {
  // REQUIRE and ASSERT lead to the same kind of tree, and IS RELATIONSHIP UNIQUE is stored as
  // plain Unique because the target already tells the entity. A property type is rebuilt from its
  // tokens with spaces between them, so LIST<STRING NOT NULL> becomes "LIST < STRING NOT NULL >",
  // and code that compares such text must expect that form. SHOW PROCEDURES keeps its YIELD items.
  // SHOW INDEXES stops reading at the semicolon, which is why the MATCH behind it adds no clause.
  const Case cases[] = {
      {"create index", "CREATE INDEX FOR (n:Person) ON (n.name)",
       "CreateIndex(CreateIndex { name: None, index_type: Unspecified, if_not_exists: false, "
       "target: Node { variable: Some(\"n\"), label: \"Person\" }, properties: [\"name\"], "
       "has_options: false })"},
      {"range index with everything",
       "create range index person_name if not exists for (p:Person) on (p.name, p.age) options "
       "{indexConfig: {}}",
       "CreateIndex(CreateIndex { name: Some(\"person_name\"), index_type: Range, if_not_exists: "
       "true, target: Node { variable: Some(\"p\"), label: \"Person\" }, properties: [\"name\", "
       "\"age\"], has_options: true })"},
      {"relationship index", "CREATE INDEX rel_idx FOR ()-[r:KNOWS]-() ON (r.since)",
       "CreateIndex(CreateIndex { name: Some(\"rel_idx\"), index_type: Unspecified, "
       "if_not_exists: false, target: Relationship { variable: Some(\"r\"), rel_type: "
       "\"KNOWS\" }, properties: [\"since\"], has_options: false })"},
      {"relationship index arrows", "CREATE INDEX rel_idx FOR ()<-[r:KNOWS]->() ON (r.since);",
       "CreateIndex(CreateIndex { name: Some(\"rel_idx\"), index_type: Unspecified, "
       "if_not_exists: false, target: Relationship { variable: Some(\"r\"), rel_type: "
       "\"KNOWS\" }, properties: [\"since\"], has_options: false })"},
      {"unsupported type skips the rest", "CREATE TEXT INDEX t FOR (n:Doc) ON (n.body) garbage (",
       "UnsupportedIndexType { index_type: Text, name: Some(\"t\") }"},
      {"drop by name", "DROP INDEX person_name IF EXISTS",
       "DropIndex(DropIndex { selector: Name(\"person_name\"), if_exists: true })"},
      {"drop dotted", "DROP INDEX Person.name",
       "DropIndex(DropIndex { selector: Name(\"Person.name\"), if_exists: false })"},
      {"drop composite", "DROP INDEX Person.(a, b)",
       "DropIndex(DropIndex { selector: Name(\"Person.(a,b)\"), if_exists: false })"},
      {"drop descriptor", "DROP INDEX FOR (n:Person) ON (n.name)",
       "DropIndex(DropIndex { selector: Descriptor { target: Node { variable: Some(\"n\"), "
       "label: \"Person\" }, properties: [\"name\"] }, if_exists: false })"},
      {"node key", "CREATE CONSTRAINT c FOR (n:Person) REQUIRE (n.id, n.email) IS NODE KEY",
       "Constraint(Create(CreateConstraint { name: Some(\"c\"), if_not_exists: false, target: "
       "Node { variable: Some(\"n\"), label: \"Person\" }, properties: [\"id\", \"email\"], "
       "requirement: Key }))"},
      {"unique", "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.id IS UNIQUE",
       "Constraint(Create(CreateConstraint { name: None, if_not_exists: false, target: Node { "
       "variable: Some(\"n\"), label: \"Person\" }, properties: [\"id\"], requirement: Unique "
       "}))"},
      {"not null with assert", "CREATE CONSTRAINT FOR (n:Person) ASSERT n.id IS NOT NULL",
       "Constraint(Create(CreateConstraint { name: None, if_not_exists: false, target: Node { "
       "variable: Some(\"n\"), label: \"Person\" }, properties: [\"id\"], requirement: NotNull "
       "}))"},
      {"property type", "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.id IS :: INTEGER",
       "Constraint(Create(CreateConstraint { name: None, if_not_exists: false, target: Node { "
       "variable: Some(\"n\"), label: \"Person\" }, properties: [\"id\"], requirement: "
       "PropertyType(\"INTEGER\") }))"},
      {"typed list", "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.id IS TYPED LIST<STRING NOT NULL>",
       "Constraint(Create(CreateConstraint { name: None, if_not_exists: false, target: Node { "
       "variable: Some(\"n\"), label: \"Person\" }, properties: [\"id\"], requirement: "
       "PropertyType(\"LIST < STRING NOT NULL >\") }))"},
      {"relationship unique",
       "CREATE CONSTRAINT IF NOT EXISTS FOR ()-[r:R]-() REQUIRE r.k IS RELATIONSHIP UNIQUE",
       "Constraint(Create(CreateConstraint { name: None, if_not_exists: true, target: "
       "Relationship { variable: Some(\"r\"), rel_type: \"R\" }, properties: [\"k\"], "
       "requirement: Unique }))"},
      {"drop constraint", "DROP CONSTRAINT c IF EXISTS;",
       "Constraint(Drop { name: \"c\", if_exists: true })"},
      {"show indexes", "SHOW INDEXES", "ShowIndexes"},
      {"show all constraints", "SHOW ALL CONSTRAINTS", "Constraint(Show)"},
      {"show procedures yield", "show procedures yield name",
       "ShowProcedures { yield_items: [YieldItem { name: \"name\", alias: None }] }"},
      {"show functions", "SHOW FUNCTION", "ShowFunctions { yield_items: [] }"},
      {"show ontology", "SHOW ONTOLOGY", "ShowOntology"},
      {"show leftovers unread", "SHOW INDEXES; MATCH (n) RETURN n", "ShowIndexes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole renderings are compared, so a field added to the output of one of these commands
    // changes its expected strings too.
    EXPECT_EQ(command(c.input), c.expected);
  }
}

// The property variable must be the one bound by FOR, so m.name fails against n. An entity word
// after IS must fit the pattern: IS NODE KEY on ()-[r:R]-() is refused and the relationship
// wording offered. NOT NULL takes no entity word, so IS NODE NOT NULL fails at Not. IF NOT has to
// be followed by EXISTS, otherwise the next token is reported. The braces of OPTIONS must balance,
// and "{ a: {" leaves two open at the end of the query.
TEST(SchemaCommands, Errors) {
  // Leftover tokens after a complete CREATE INDEX, CREATE CONSTRAINT or DROP INDEX are an error.
  // The message names the statement and shows the token as Some(...); where REQUIRE is due but the
  // query has ended, None stands in its place. The same rule refuses INTEGER | FLOAT, since the
  // type ends before the pipe, and OPTIONS after a constraint. Modifiers on SHOW INDEXES and SHOW
  // CONSTRAINTS are refused with a CALL to use instead, and SHOW FUNCTIONS allows a YIELD but no
  // LIMIT.
  const Case cases[] = {
      {"variable mismatch", "CREATE INDEX FOR (n:Person) ON (m.name)",
       "property reference 'm.name' does not use the variable 'n' bound by the FOR pattern"},
      {"neo4j 3 drop", "DROP INDEX ON :Person(name)",
       "DROP INDEX ON :Label(property) is Neo4j 3.x syntax and was removed in Neo4j 4.0; use "
       "`DROP INDEX <name>` or Tarnel's descriptor form `DROP INDEX FOR (n:Label) ON "
       "(n.property)`"},
      {"drop indexes", "DROP INDEXES", "Expected INDEX in DROP INDEX, got INDEXES"},
      {"wrong entity", "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.id IS RELATIONSHIP UNIQUE",
       "IS RELATIONSHIP UNIQUE does not match the FOR pattern: it is a node pattern, FOR "
       "(n:Label), targeting 'Person'. Write IS NODE UNIQUE (or plain IS UNIQUE) for it, or "
       "change the pattern."},
      {"wrong entity on relationship", "CREATE CONSTRAINT FOR ()-[r:R]-() REQUIRE r.k IS NODE KEY",
       "IS NODE KEY does not match the FOR pattern: it is a relationship pattern, FOR "
       "()-[r:TYPE]-(), targeting 'R'. Write IS RELATIONSHIP KEY (or plain IS KEY) for it, or "
       "change the pattern."},
      {"constraint options", "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.id IS UNIQUE OPTIONS {}",
       "unexpected token after CREATE CONSTRAINT statement: Some(Identifier(\"OPTIONS\")) \u2014 "
       "schema commands are standalone statements and cannot be combined with other clauses"},
      {"old constraint syntax", "CREATE CONSTRAINT ON (n:Person) ASSERT n.id IS UNIQUE",
       "Expected FOR in index or constraint pattern, got ON"},
      {"no require", "CREATE CONSTRAINT FOR (n:Person) n.id IS UNIQUE",
       "expected REQUIRE (Neo4j 5) or ASSERT (Neo4j 4) in CREATE CONSTRAINT, found "
       "Some(Identifier(\"n\"))"},
      {"no require at end", "CREATE CONSTRAINT FOR (n:Person)",
       "expected REQUIRE (Neo4j 5) or ASSERT (Neo4j 4) in CREATE CONSTRAINT, found None"},
      {"bad requirement", "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.id IS PRIMARY",
       "expected UNIQUE, NOT NULL, NODE KEY, or a property type after IS in CREATE CONSTRAINT, "
       "found Some(Identifier(\"PRIMARY\"))"},
      {"not null after entity", "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.id IS NODE NOT NULL",
       "expected UNIQUE, NOT NULL, NODE KEY, or a property type after IS in CREATE CONSTRAINT, "
       "found Some(Not)"},
      {"no type words", "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.id IS ::",
       "expected a property type after IS :: in CREATE CONSTRAINT"},
      {"type union refused", "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.id IS :: INTEGER | FLOAT",
       "unexpected token after CREATE CONSTRAINT statement: Some(Pipe) \u2014 schema commands are "
       "standalone statements and cannot be combined with other clauses"},
      {"trailing clause", "CREATE INDEX FOR (n:Person) ON (n.name) RETURN 1",
       "unexpected token after INDEX statement: Some(Return) \u2014 schema commands are "
       "standalone statements and cannot be combined with other clauses"},
      {"trailing after range", "CREATE RANGE INDEX FOR (n:Person) ON (n.name), x",
       "unexpected token after RANGE statement: Some(Comma) \u2014 schema commands are standalone "
       "statements and cannot be combined with other clauses"},
      {"trailing after drop", "DROP INDEX i x",
       "unexpected token after DROP INDEX statement: Some(Identifier(\"x\")) \u2014 schema "
       "commands are standalone statements and cannot be combined with other clauses"},
      {"options unterminated", "CREATE INDEX FOR (n:Person) ON (n.name) OPTIONS { a: {",
       "unterminated OPTIONS { ... } block"},
      {"show indexes where", "SHOW INDEXES WHERE x",
       "SHOW INDEXES does not support YIELD / WHERE / BRIEF / VERBOSE modifiers; use `CALL "
       "db.indexes() YIELD name, type, entityType, labelsOrTypes, properties, state, stale, "
       "delta` for filtering and projection"},
      {"show constraints yield", "SHOW constraints YIELD name",
       "SHOW CONSTRAINTS does not support YIELD / WHERE / BRIEF / VERBOSE modifiers; use `CALL "
       "db.constraints() YIELD name, type, entityType, labelsOrTypes, properties` for filtering "
       "and projection"},
      {"show functions limit", "SHOW FUNCTIONS LIMIT 5",
       "SHOW FUNCTIONS supports at most a YIELD projection; WHERE and other modifiers are not "
       "supported"},
      {"show ontology yield", "SHOW ONTOLOGY YIELD x",
       "SHOW ONTOLOGY does not support YIELD; project with RETURN over CALL ontology_audit() "
       "instead"},
      {"pattern without parenthesis", "CREATE INDEX FOR n:Person ON (n.name)",
       "Expected LParen, found Identifier(\"n\")"},
      {"index label missing", "CREATE INDEX FOR (n:) ON (n.name)",
       "Expected node label after ':', got )"},
      {"drop constraint name", "DROP CONSTRAINT", "Expected constraint name after DROP CONSTRAINT"},
      {"composite not closed", "DROP INDEX P.(a, b", "Expected RParen, but reached end of query"},
      {"if not without exists", "CREATE INDEX IF NOT FOR (n:P) ON (n.x)",
       "Expected Exists, found Identifier(\"FOR\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The text is parsed as a whole query, so a message may be the general one for a missing
    // token, such as "Expected RParen, but reached end of query", as well as one about schema
    // syntax.
    EXPECT_EQ(parse_error_head(c.input), c.expected);
  }
}

}  // namespace
}  // namespace schema_commands_tests
}  // namespace tarnel::engine::cypher
