/*
 * Checks how Cypher text is split into clauses, what each clause holds after parsing, and which
 * message a malformed statement gives. For valid statements the clause list is turned into a short
 * text of kind names, with nested bodies in brackets, and compared with a table; separate tests
 * look inside single clauses and at the variables a CALL subquery imports. For invalid statements
 * the message is compared in full, and one test also checks its position. The last test calls the
 * column check for set operators directly on parsed clauses.
 */
#include "engine/graph/cypher/parser/clause_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/cypher/parser/return_columns.h"
#include "tests/engine/graph/cypher/parser/tree_text.h"

namespace tarnel::engine::cypher {
namespace clause_parser_tests {
namespace {

using testing::expr_text;
using testing::parse_error_head;
using testing::pred_text;

// Indexed by the position of the alternative in Clause::kind, so the order here must match that
// variant. A new alternative needs its name at the same position, or later kinds are reported
// under the wrong name.
constexpr std::string_view kKindNames[] = {
    "Match",  "OptionalMatch", "Where",   "Filter",  "Return", "Finish",      "With", "OrderBy",
    "Skip",   "Limit",         "Unwind",  "LoadCsv", "Union",  "Create",      "Set",  "Delete",
    "Remove", "Merge",         "Foreach", "Call",    "Schema", "CallSubquery"};

// Declared ahead because kinds and kinds_of call each other: a query holds clauses, and a union or
// subquery clause holds a query.
std::string kinds(const CypherQuery& q);

// Joins the kind names with spaces and descends into clauses that contain others. Set operators
// show their right arm in parentheses, subqueries their body in braces, and FOREACH its updates in
// parentheses, as in `Foreach(Create Set)`.
std::string kinds_of(const std::vector<Clause>& clauses) {
  std::string out;
  for (const auto& c : clauses) {
    if (!out.empty()) out += " ";
    out += kKindNames[c.kind.index()];
    if (const auto* u = c.as<Clause::Union>()) {
      // Indexed by the numeric value of the set operator's kind, so these names have to stay in
      // the order of that enum.
      constexpr std::string_view kOps[] = {"union", "intersect", "except"};
      out += fmt::format("[{}{}]({})", kOps[static_cast<int>(u->clause.kind)],
                         u->clause.all ? " all" : "", kinds(*u->clause.query));
    } else if (const auto* s = c.as<Clause::CallSubquery>()) {
      out += "{" + kinds(*s->body) + "}";
    } else if (const auto* f = c.as<Clause::Foreach>()) {
      out += "(" + kinds_of(f->body) + ")";
    }
  }
  return out;
}

// Adds the query-wide flags around the clause list. Nested queries pass through here as well, so a
// flag wrongly set on a subquery body or union arm would show up inside its brackets.
std::string kinds(const CypherQuery& q) {
  std::string out = kinds_of(q.clauses);
  if (q.explain) out = "EXPLAIN " + out;
  if (q.profile) out = "PROFILE " + out;
  if (q.output_format == OutputFormat::Csv) out += " FORMAT CSV";
  return out;
}

// A parse failure is recorded with the query text and the engine's message, and an empty query is
// returned. The check is not fatal, so a loop over a table goes on to its remaining cases.
CypherQuery parse_ok(const std::string& text) {
  auto r = tokenize_and_parse(text);
  EXPECT_TRUE(r.has_value()) << text << "\n" << (r ? "" : fmt_engine_error(r.error()));
  return r ? std::move(*r) : CypherQuery();
}

// Shared by two tables: `expected` is the text from kinds in StatementFamilies and the error
// message in Errors.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

// Statements of every clause family parse to the expected clause kinds, and their debug
// rendering is stable: a second parse and a deep copy render byte for byte alike.
TEST(ClauseParser, StatementFamilies) {
  // Several rows fix where a part of the text ends up. The WHERE of a plain MATCH is a clause of
  // its own, while after OPTIONAL MATCH or WITH it belongs to that clause. YIELD stays inside
  // Call, and ON CREATE SET inside Merge. OFFSET is parsed as Skip and INSERT as Create. A chain
  // of set operators nests to the right: the first Union holds the second one in its right arm.
  const Case cases[] = {
      {"match return", "MATCH (n) RETURN n", "Match Return"},
      {"optional match where", "OPTIONAL MATCH (n) WHERE n.x > 1 RETURN n", "OptionalMatch Return"},
      {"where clause", "MATCH (n) WHERE n.x > 1 RETURN n", "Match Where Return"},
      {"semicolons skipped", "MATCH (n); ; RETURN n", "Match Return"},
      {"with", "MATCH (n) WITH n WHERE n.x > 1 RETURN n", "Match With Return"},
      {"order skip limit", "MATCH (n) RETURN n ORDER BY n.x DESC NULLS LAST SKIP 1 LIMIT 2",
       "Match Return OrderBy Skip Limit"},
      {"offset and filter", "MATCH (n) filter n.x > 1 RETURN n OFFSET 5 LIMIT 2",
       "Match Filter Return Skip Limit"},
      {"unwind", "UNWIND [1, 2] AS x RETURN x", "Unwind Return"},
      {"union chain", "RETURN 1 AS x UNION ALL RETURN 2 AS x UNION RETURN 3 AS x",
       "Return Union[union all](Return Union[union](Return))"},
      {"intersect except", "RETURN 1 AS x INTERSECT RETURN 1 AS x EXCEPT RETURN 2 AS x",
       "Return Union[intersect](Return Union[except](Return))"},
      {"call procedure", "CALL db.labels()", "Call"},
      {"call yield", "CALL db.labels() YIELD label AS l RETURN l", "Call Return"},
      {"call subquery", "MATCH (a) CALL { WITH a MATCH (a)-->(b) RETURN b } RETURN b",
       "Match CallSubquery{Match Return} Return"},
      {"call scope", "MATCH (a) CALL (a) { MATCH (a)-->(b) RETURN b } RETURN b",
       "Match CallSubquery{Match Return} Return"},
      {"load csv", "LOAD CSV WITH HEADERS FROM $file AS row FIELDTERMINATOR ';' RETURN row",
       "LoadCsv Return"},
      {"finish", "MATCH (n) FINISH", "Match Finish"},
      {"format csv", "MATCH (n) RETURN n FORMAT CSV", "Match Return FORMAT CSV"},
      {"format csv then semicolon", "MATCH (n) RETURN n FORMAT csv;", "Match Return FORMAT CSV"},
      {"explain", "EXPLAIN MATCH (n) RETURN n", "EXPLAIN Match Return"},
      {"profile", "PROFILE MATCH (n) RETURN n", "PROFILE Match Return"},
      {"create", "CREATE (a:Person {name: 'x'})-[:KNOWS]->(b)", "Create"},
      {"merge set", "MERGE (n:P {id: 1}) ON CREATE SET n.a = 1 SET n.b = 2", "Merge Set"},
      {"delete remove", "MATCH (n) REMOVE n:A DETACH DELETE n", "Match Remove Delete"},
      {"foreach", "FOREACH (x IN [1,2] | CREATE (:N {v: x}) SET x.a = 1)", "Foreach(Create Set)"},
      {"insert", "INSERT (a:A&B {k: 1})-[:T]->(b)", "Create"},
      {"schema", "CREATE INDEX FOR (n:Person) ON (n.name)", "Schema"},
      {"show", "EXPLAIN SHOW INDEXES", "EXPLAIN Schema"},
      {"expressions",
       "MATCH (n) RETURN CASE WHEN n.x > 1 THEN [x IN n.l | x * 2] END AS c, "
       "reduce(s = 0, x IN n.l | s + x) AS r, n {.name} AS m, "
       "COUNT { (n)-->() } AS k, rank() OVER (ORDER BY n.x) AS w",
       "Match Return"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CypherQuery q = parse_ok(c.input);
    EXPECT_EQ(kinds(q), c.expected);
    // The kind text hides expressions, patterns and options, so the full debug rendering is what
    // the second parse and the copy are compared by.
    const std::string rendered = debug_string(q);
    EXPECT_EQ(debug_string(parse_ok(c.input)), rendered);
    const CypherQuery copy = clone_cypher_query(q);
    EXPECT_EQ(debug_string(copy), rendered);
  }
}

// Pins the whole rendering of a minimal query, default fields included. Adding, renaming or
// reordering a field of these nodes means updating this string, even when parsing itself is
// unchanged.
TEST(ClauseParser, FullRendering) {
  EXPECT_EQ(debug_string(parse_ok("MATCH (n) RETURN n")),
            "CypherQuery { clauses: [Match(MatchClause { patterns: [Pattern { elements: "
            "[Node(NodePattern { variable: Some(\"n\"), node_type: None, extra_labels: [], "
            "alt_labels: None, properties: None, label_params: [] })] }], path_assignments: [], "
            "limit_hint: None, distinct_node_hint: None, where_clause: None, node_anchors: [] }), "
            "Return(ReturnClause { items: [ReturnItem { expression: Variable(\"n\"), alias: None "
            "}], distinct: false, having: None, lazy_eligible: false, group_limit_hint: None })], "
            "explain: false, profile: false, output_format: Default, optimizer_tags: [] }");
}

TEST(ClauseParser, ClauseContents) {
  {
    // The filter is found in the clause itself here, which is why no separate Where appears in the
    // kind list for this form.
    const CypherQuery q = parse_ok("OPTIONAL MATCH (n) WHERE n.x > 1 RETURN n");
    const auto& m = q.clauses[0].as<Clause::OptionalMatch>()->clause;
    ASSERT_TRUE(m.where_clause.has_value());
    EXPECT_EQ(pred_text(m.where_clause->predicate), "n.x > 1");
  }
  {
    // After WITH, HAVING is only another spelling of WHERE: both texts must give the same tree, so
    // later stages cannot tell them apart.
    const CypherQuery a = parse_ok("MATCH (n) WITH n HAVING n.x > 1 RETURN n");
    const CypherQuery b = parse_ok("MATCH (n) WITH n WHERE n.x > 1 RETURN n");
    EXPECT_EQ(debug_string(a), debug_string(b));
  }
  {
    // After RETURN, by contrast, HAVING has its own field, and it may refer to the column alias x.
    const CypherQuery q = parse_ok("MATCH (n) RETURN DISTINCT n.x AS x HAVING x > 1");
    const auto& r = q.clauses[1].as<Clause::Return>()->clause;
    EXPECT_TRUE(r.distinct);
    ASSERT_TRUE(r.having.has_value());
    EXPECT_EQ(pred_text(*r.having), "x > 1");
  }
  {
    // ORDER BY is the third clause, after Match and Return, and does not live inside the RETURN.
    const CypherQuery q = parse_ok("MATCH (n) RETURN n ORDER BY n.x DESC NULLS LAST, n.y");
    const auto& o = q.clauses[2].as<Clause::OrderBy>()->clause;
    ASSERT_EQ(o.items.size(), 2u);
    EXPECT_FALSE(o.items[0].ascending);
    EXPECT_EQ(o.items[0].nulls, NullsOrder::Last);
    EXPECT_TRUE(o.items[1].ascending);
    // With no NULLS part written the field stays empty instead of receiving a default, so a later
    // reader can tell an explicit choice from a missing one.
    EXPECT_EQ(o.items[1].nulls, std::nullopt);
  }
  {
    const CypherQuery q = parse_ok("CALL db.index.delete({name: 'x'})");
    const auto& c = q.clauses[0].as<Clause::Call>()->clause;
    EXPECT_EQ(c.procedure_name, "db.index.delete");
    ASSERT_EQ(c.parameters.size(), 1u);
    EXPECT_EQ(c.parameters[0].first, "name");
  }
  {
    // A reserved word is accepted as a key in the argument map of CALL. The same key in a CREATE
    // property map is an error, which the Errors table checks.
    const CypherQuery q = parse_ok("CALL pagerank({where: 'x'})");
    EXPECT_EQ(q.clauses[0].as<Clause::Call>()->clause.parameters[0].first, "where");
  }
  {
    const CypherQuery q =
        parse_ok("LOAD CSV WITH HEADERS FROM $file AS row FIELDTERMINATOR ';' RETURN row");
    const auto& l = q.clauses[0].as<Clause::LoadCsv>()->clause;
    EXPECT_TRUE(l.with_headers);
    EXPECT_EQ(expr_text(l.source), "$file");
    EXPECT_EQ(l.variable, "row");
    // The separator is stored as one byte, hence the errors for empty, longer and non-ASCII
    // separators further down.
    EXPECT_EQ(l.field_terminator, std::uint8_t{';'});
  }
  {
    // An alias after AS may be a reserved word and keeps its spelling from the query, here in
    // lower case. The scope list of CALL is stricter and refuses the same word without backticks.
    const CypherQuery q = parse_ok("UNWIND $xs AS match RETURN 1");
    const auto& u = q.clauses[0].as<Clause::Unwind>()->clause;
    EXPECT_EQ(u.alias, "match");
    EXPECT_FALSE(u.consume_source);
  }
}

// The import form decides which outer variables a subquery body sees. A body without a scope list
// is Legacy, even when it has no importing WITH and the name list is empty; `CALL ()` is the
// separate Empty form.
TEST(ClauseParser, CallSubqueryImports) {
  struct ImportCase {
    const char* name;
    std::string input;
    std::string import;  // kind and names
    std::size_t body_clauses;
  };
  // Renders the form together with its names in stored order, so a changed order fails the test as
  // well.
  auto import_text = [](const SubqueryImport& i) -> std::string {
    if (const auto* l = std::get_if<SubqueryImport::Legacy>(&i.kind)) {
      return fmt::format("Legacy[{}]", fmt::join(l->names, ","));
    }
    if (const auto* n = std::get_if<SubqueryImport::Named>(&i.kind)) {
      return fmt::format("Named[{}]", fmt::join(n->names, ","));
    }
    if (std::holds_alternative<SubqueryImport::All>(i.kind)) return "All";
    return "Empty";
  };
  // The importing WITH is normally taken out of the body: `WITH a MATCH ... RETURN b` leaves 2
  // clauses. In the union case it stays, and the 3 clauses are With, Return and a Union holding
  // the right arm. The names of both arms are merged there without duplicates, so a and then b, a
  // give a,b. A scope list keeps the order as written, b,a.
  const ImportCase cases[] = {
      {"legacy with", "MATCH (a) CALL { WITH a MATCH (a)-->(b) RETURN b } RETURN b", "Legacy[a]",
       2},
      {"legacy keeps a lone return", "MATCH (a) CALL { WITH a RETURN a } RETURN a", "Legacy[a]", 1},
      {"legacy without with", "CALL { MATCH (n) RETURN n ORDER BY n.x LIMIT 3 } RETURN n",
       "Legacy[]", 4},
      {"legacy union arms",
       "MATCH (a), (b) CALL { WITH a RETURN a AS x UNION WITH b, a RETURN b AS x } RETURN x",
       "Legacy[a,b]", 3},
      {"named", "MATCH (a), (b) CALL (b, a) { RETURN a, b } RETURN a", "Named[b,a]", 1},
      {"all", "CALL (*) { MATCH (n) RETURN n } RETURN n", "All", 2},
      {"empty", "CALL () { RETURN 1 AS x } RETURN x", "Empty", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CypherQuery q = parse_ok(c.input);
    const Clause::CallSubquery* s = nullptr;
    for (const auto& clause : q.clauses) {
      if (clause.as<Clause::CallSubquery>() != nullptr) s = clause.as<Clause::CallSubquery>();
    }
    // Fatal on purpose, since the lines below read through the pointer.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(import_text(s->import), c.import);
    EXPECT_EQ(s->body->clauses.size(), c.body_clauses);
    // EXPLAIN and the output format belong to the outer statement, so a body must carry neither.
    EXPECT_FALSE(s->body->explain);
    EXPECT_EQ(s->body->output_format, OutputFormat::Default);
  }
}

// The messages are compared word for word because users read them; changing a wording in the
// parser means changing it here too.
TEST(ClauseParser, Errors) {
  // Similar mistakes can give different messages depending on where they occur. A missing right
  // arm before a closing brace is reported as such, but at the end of the text it is an empty
  // query. INTERSECT takes no ALL, so that word is read as the start of a clause. A column without
  // an alias is named by its text, which makes `n.x, n.x` a duplicate. The accented separator is a
  // single character but two bytes, and bytes are what count.
  const Case cases[] = {
      {"optional without match", "OPTIONAL RETURN 1", "Expected MATCH after OPTIONAL"},
      {"unknown clause start", "RETURN 1 FOO", "Unexpected token at start of clause: FOO"},
      {"duplicate alias", "RETURN 1 AS a, 2 AS a",
       "Multiple result columns with the same name are not supported: 'a' (rename one with AS)"},
      {"duplicate column", "MATCH (n) RETURN n.x, n.x",
       "Multiple result columns with the same name are not supported: 'n.x' (rename one with "
       "AS)"},
      {"empty right arm in braces", "CALL { RETURN 1 AS x UNION } RETURN x",
       "A set operator requires a query in its right arm"},
      {"empty right arm", "RETURN 1 UNION", "Empty query"},
      {"intersect all", "RETURN 1 INTERSECT ALL RETURN 1",
       "Unexpected token at start of clause: ALL"},
      {"scope star with more", "CALL (*, a) { RETURN 1 AS x } RETURN x",
       "CALL scope `(*)` must contain only `*` (aliases and expressions are not allowed)"},
      {"scope repeated", "CALL (a, a) { RETURN 1 AS x } RETURN x",
       "CALL scope lists variable `a` more than once"},
      {"scope expression", "CALL (a.b) { RETURN 1 AS x } RETURN x",
       "CALL scope may only list plain variables (no aliases or expressions), got ."},
      {"scope keyword", "CALL (match) { RETURN 1 AS x } RETURN x",
       "CALL scope may only list plain variables (no aliases or expressions), got MATCH \u2014 a "
       "reserved keyword; backtick it (`match`) to use it as a name"},
      {"scope end", "CALL (a",
       "CALL scope may only list plain variables (no aliases or "
       "expressions), got end of input"},
      {"unclosed body", "CALL { RETURN 1 AS x", "Expected `}` to close CALL { } subquery"},
      {"format in body", "CALL { RETURN 1 AS x FORMAT CSV } RETURN x",
       "FORMAT is not allowed inside a CALL { } subquery body"},
      {"empty body", "CALL { } RETURN 1",
       "CALL { } subquery body must contain at least one clause"},
      {"body only with", "MATCH (a) CALL { WITH a } RETURN a",
       "CALL { } subquery body must contain at least one clause after the importing WITH"},
      {"aliased import", "MATCH (a) CALL { WITH a AS b RETURN b } RETURN b",
       "the importing WITH of a CALL { } subquery may only list plain variables (no aliasing, "
       "projection, aggregation, DISTINCT, or WHERE)"},
      {"write in body", "CALL { CREATE (n) RETURN n } RETURN n",
       "write clauses (CREATE / SET / DELETE / REMOVE / MERGE / FOREACH) inside a CALL { } "
       "subquery are not supported in this version"},
      {"body not ending in return", "CALL { MATCH (n) RETURN n WITH n RETURN n } RETURN n",
       "a CALL { } subquery body must end with RETURN; unit subqueries (no RETURN) are not "
       "supported in this version"},
      {"unit subquery", "CALL { MATCH (n) } RETURN 1",
       "a CALL { } subquery body must end with RETURN; unit subqueries (no RETURN) are not "
       "supported in this version"},
      {"union arms differ", "CALL { RETURN 1 AS a UNION RETURN 2 AS b } RETURN a",
       "All sub queries in a UNION must have the same return column names (left side [\"a\"] != "
       "right side [\"b\"])."},
      {"no procedure name", "CALL 5",
       "Expected procedure name after CALL (e.g. `pagerank`, "
       "`db.labels`), got 5"},
      {"bad name segment", "CALL db.create()",
       "Expected identifier after `.` in procedure name, got CREATE"},
      {"positional arguments", "CALL pagerank(0.85)",
       "CALL parameters must use map syntax: CALL pagerank({key: value, ...}). Example: CALL "
       "pagerank({damping_factor: 0.85})"},
      {"yield star", "CALL db.labels() YIELD *", "Expected column name in YIELD, got *"},
      {"yield end", "CALL db.labels() YIELD", "Expected column name in YIELD, got end of input"},
      {"load csv not first", "MATCH (n) LOAD CSV FROM 'f' AS row RETURN row",
       "LOAD CSV must be the first clause of the query: it is a row source, and Tarnel streams "
       "the rest of the pipeline over batches of its rows. Move it to the front, or load the file "
       "separately and pass the rows in as a parameter."},
      {"load csv in body", "CALL { LOAD CSV FROM 'f' AS row RETURN row } RETURN row",
       "LOAD CSV must be the first clause of the query: it is a row source, and Tarnel streams "
       "the rest of the pipeline over batches of its rows. Move it to the front, or load the file "
       "separately and pass the rows in as a parameter."},
      {"load csv without from", "LOAD CSV 'f' AS row RETURN row",
       "Expected FROM in LOAD CSV, got 'f'"},
      {"load csv headers", "LOAD CSV WITH HEAD FROM 'f' AS row RETURN row",
       "Expected HEADERS in LOAD CSV WITH HEADERS, got HEAD"},
      {"empty terminator", "LOAD CSV FROM 'f' AS row FIELDTERMINATOR '' RETURN row",
       "FIELDTERMINATOR cannot be the empty string"},
      {"long terminator", "LOAD CSV FROM 'f' AS row FIELDTERMINATOR 'ab' RETURN row",
       "FIELDTERMINATOR must be a single-byte character, got \"ab\" (2 bytes). Multi-character "
       "and non-ASCII separators are not supported."},
      {"non-ascii terminator", "LOAD CSV FROM 'f' AS row FIELDTERMINATOR '\xC3\xA9' RETURN row",
       "FIELDTERMINATOR must be a single-byte character, got \"\xC3\xA9\" (2 bytes). "
       "Multi-character and non-ASCII separators are not supported."},
      {"terminator not a string", "LOAD CSV FROM 'f' AS row FIELDTERMINATOR 5",
       "FIELDTERMINATOR expects a quoted single-character separator, got IntLit(5)"},
      {"terminator at end", "LOAD CSV FROM 'f' AS row FIELDTERMINATOR",
       "FIELDTERMINATOR expects a quoted single-character separator, but reached end of query"},
      {"format name", "MATCH (n) RETURN n FORMAT JSON",
       "Expected format name after FORMAT (supported: CSV), got JSON"},
      {"format end", "MATCH (n) RETURN n FORMAT",
       "Expected format name after FORMAT (supported: CSV), got end of input"},
      {"tokens after format csv", "MATCH (n) RETURN n FORMAT CSV LIMIT 5",
       "Unexpected token after FORMAT CSV: LIMIT. FORMAT CSV must be the last clause of the "
       "query"},
      {"finish alone", "FINISH", "FINISH must conclude a preceding query clause"},
      {"finish not last", "MATCH (n) FINISH RETURN n",
       "FINISH must be the final clause of a query"},
      {"finish after return", "MATCH (n) RETURN n FINISH",
       "FINISH replaces RETURN and cannot follow a RETURN clause"},
      {"format after finish", "MATCH (n) FINISH FORMAT CSV",
       "FORMAT cannot follow FINISH because FINISH returns no rows"},
      {"bare call among clauses", "CALL db.labels() RETURN 1",
       "CALL requires a YIELD clause when combined with other clauses, e.g. CALL pagerank() "
       "YIELD node, score. A bare CALL is only valid as the entire statement."},
      {"unwind without as", "UNWIND [1] x RETURN x", "Expected As, found Identifier(\"x\")"},
      {"alias missing", "RETURN 1 AS", "Expected alias name after AS"},
      {"alias punctuation", "RETURN 1 AS (", "Expected alias name after AS, got ("},
      {"order without by", "MATCH (n) RETURN n ORDER n", "Expected By, found Identifier(\"n\")"},
      {"reserved map key", "CREATE (n {limit: 5})",
       "Expected property key, got LIMIT \u2014 a reserved keyword; backtick it (`limit`) to use "
       "it as a name"},
      {"where key outside call", "CREATE (n {where: 1})",
       "Expected property key, got WHERE \u2014 a reserved keyword; backtick it (`where`) to use "
       "it as a name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_error_head(c.input), c.expected);
  }
}

TEST(ClauseParser, TrailingFormatErrorIsPositioned) {
  auto r = tokenize_and_parse("MATCH (n) RETURN n FORMAT CSV LIMIT 5");
  ASSERT_FALSE(r.has_value());
  const auto* s = r.error().as<EngineError::CypherSyntax>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->line, 1u);
  // Columns count from 1. `MATCH (n) RETURN n FORMAT CSV ` is 30 characters long, so the error
  // points at the L of LIMIT, the first token that does not belong there, and not at FORMAT.
  EXPECT_EQ(s->col, 31u);
}

// On success the check returns the column names the arms agree on, and on failure the message as a
// plain string.
TEST(ClauseParser, UnionColumnCheck) {
  const CypherQuery ok = parse_ok("MATCH (n) RETURN n.x AS x UNION RETURN 1 AS x");
  auto cols = check_union_column_names(ok.clauses, {}, {});
  ASSERT_TRUE(cols.has_value());
  EXPECT_EQ(*cols, (std::vector<std::string>{"x"}));
  const CypherQuery star = parse_ok("MATCH (b), (a) RETURN *");
  // A star expands to the variables already in scope, here z, followed by those the MATCH binds in
  // order of appearance. The result z, b, a shows that the names are not sorted.
  auto star_cols = check_union_column_names(star.clauses, {"z"}, {});
  ASSERT_TRUE(star_cols.has_value());
  EXPECT_EQ(*star_cols, (std::vector<std::string>{"z", "b", "a"}));
  // Both arms have the columns a and b but in a different order, and that already counts as a
  // mismatch. The message names the operator that was used, here INTERSECT.
  const CypherQuery bad = parse_ok("RETURN 1 AS a, 2 AS b INTERSECT RETURN 1 AS b, 2 AS a");
  auto mismatch = check_union_column_names(bad.clauses, {}, {});
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error(),
            "All sub queries in a INTERSECT must have the same return column names (left side "
            "[\"a\", \"b\"] != right side [\"b\", \"a\"]).");
}

}  // namespace
}  // namespace clause_parser_tests
}  // namespace tarnel::engine::cypher
