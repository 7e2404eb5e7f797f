/*
 * Checks how writing clauses parse by rendering the resulting tree as one compact line and
 * comparing it with the expected one. writes parses the text and joins the clauses with
 * clause_text, which picks a rendering by clause kind and hands patterns to create_text and
 * assignments to set_items_text; a FOREACH body goes back through clause_text. Because the line
 * comes from the tree and not from the input, it shows what the parser normalizes, such as INSERT
 * becoming Create. The error test compares what parse_error_head returns for a text, character by
 * character.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/graph/cypher/ast/render.h"
#include "tests/engine/graph/cypher/parser/tree_text.h"

namespace tarnel::engine::cypher {
namespace write_clauses_tests {
namespace {

using testing::expr_text;
using testing::parse_error_head;

// An empty list gives an empty string, so a bare node prints as (b) without braces. The = between
// key and value sets pattern properties apart from map expressions, which print with a colon:
// {id=1} against {b: 2}.
std::string props_text(const std::vector<std::pair<std::string, Expression>>& props) {
  std::string out;
  for (const auto& [k, v] : props) out += (out.empty() ? "" : ",") + k + "=" + expr_text(v);
  return out.empty() ? "" : " {" + out + "}";
}

// The slot is the position of the label that the parameter fills, counted from 0: (n:$lbl) gives
// @0=lbl, and in (n:A:$x) the label A takes slot 0, which gives @1=x.
std::string params_text(const std::vector<ParamLabel>& params) {
  std::string out;
  for (const auto& p : params) out += fmt::format(" @{}={}", p.slot, p.param);
  return out;
}

// Nodes and edges are written one after the other in stored order without separators, so a chain
// reads like the pattern it came from.
std::string create_text(const CreatePattern& pattern) {
  std::string out;
  for (const auto& el : pattern.elements) {
    if (const auto* n = std::get_if<CreateNodePattern>(&el.kind)) {
      out += "(" + n->variable.value_or("");
      // The first label is held apart from the further ones, so :Person:Admin is put together from
      // two fields.
      if (n->label) out += ":" + *n->label;
      for (const auto& l : n->extra_labels) out += ":" + l;
      out += props_text(n->properties) + params_text(n->label_params) + ")";
    } else {
      const auto& e = std::get<CreateEdgePattern>(el.kind);
      // The two ends are decided separately: only Incoming opens with an arrow and only Outgoing
      // closes with one. An edge with neither direction would print as -[:T]- and so stand out.
      out += e.direction == PatternDirection::Incoming ? "<-[" : "-[";
      out += e.variable.value_or("") + ":" + e.connection_type + props_text(e.properties);
      if (e.type_param) out += " @" + *e.type_param;
      out += e.direction == PatternDirection::Outgoing ? "]->" : "]-";
    }
  }
  return out;
}

// Each item starts with a word for its kind, which keeps the three kinds apart in the text. A
// label chain is split into one item per label, so SET n:A:$b prints as Label n:A, Label n:$b @b.
std::string set_items_text(const std::vector<SetItem>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    if (const auto* l = std::get_if<SetItem::Label>(&item.kind)) {
      out +=
          "Label " + l->variable + ":" + l->label + (l->label_param ? " @" + *l->label_param : "");
    } else if (const auto* p = std::get_if<SetItem::Property>(&item.kind)) {
      out += "Property " + p->variable + "." + p->property;
      // The path holds the steps after the first property. For n.m.k[0] the property is m and the
      // path is k followed by 0, which prints as Property n.m Field k Index 0.
      for (const auto& seg : p->path) {
        if (const auto* f = std::get_if<PropertyPathSegment::Field>(&seg.kind)) {
          out += " Field " + f->name;
        } else {
          out += " Index " + expr_text(std::get<PropertyPathSegment::Index>(seg.kind).index);
        }
      }
      out += " = " + expr_text(p->expression);
    } else {
      const auto& m = std::get<SetItem::Map>(item.kind);
      // The replace flag is what tells n = {c: 3} from n += {b: 2}.
      out += "Map " + m.variable + (m.replace ? " = " : " += ") + expr_text(m.expression);
    }
  }
  return out;
}

// A compact text of one writing clause.
std::string clause_text(const Clause& c) {
  if (const auto* cr = c.as<Clause::Create>()) {
    std::string out = "Create";
    for (const auto& p : cr->clause.patterns) out += " " + create_text(p);
    return out;
  }
  if (const auto* m = c.as<Clause::Merge>()) {
    std::string out = "Merge " + create_text(m->clause.pattern);
    // An absent action list prints nothing, while a present but empty one would print as []. ON
    // CREATE is written first whatever the source order, as the case with both actions shows.
    if (m->clause.on_create) out += " ON CREATE [" + set_items_text(*m->clause.on_create) + "]";
    if (m->clause.on_match) out += " ON MATCH [" + set_items_text(*m->clause.on_match) + "]";
    return out;
  }
  if (const auto* s = c.as<Clause::Set>()) return "Set " + set_items_text(s->clause.items);
  if (const auto* d = c.as<Clause::Delete>()) {
    std::string out = d->clause.detach ? "DetachDelete" : "Delete";
    for (const auto& e : d->clause.expressions) out += " " + expr_text(e);
    return out;
  }
  if (const auto* r = c.as<Clause::Remove>()) {
    std::string out = "Remove";
    for (const auto& item : r->clause.items) {
      if (const auto* l = std::get_if<RemoveItem::Label>(&item.kind)) {
        out += " Label " + l->variable + ":" + l->label;
      } else {
        const auto& p = std::get<RemoveItem::Property>(item.kind);
        out += " Property " + p.variable + "." + p.property;
      }
    }
    return out;
  }
  if (const auto* f = c.as<Clause::Foreach>()) {
    std::string out = "Foreach " + f->variable + " IN " + expr_text(f->list) + " |";
    // The brackets around each body clause keep the levels of a nested FOREACH apart. An empty
    // body leaves the line ending in the bar.
    for (const auto& b : f->body) out += " [" + clause_text(b) + "]";
    return out;
  }
  // A clause of another kind, such as RETURN, still leaves a mark in the text instead of vanishing
  // from the comparison.
  return "other";
}

// The writing clauses of a statement, ignoring a leading MATCH.
std::string writes(const std::string& text) {
  auto r = tokenize_and_parse(text);
  // A case that was meant to parse then shows the parser's message in the mismatch.
  if (!r) return "error: " + parse_error_head(text);
  std::string out;
  for (const auto& c : r->clauses) {
    // The test runs for each clause, so a MATCH further on is dropped as well.
    if (c.is<Clause::Match>()) continue;
    out += (out.empty() ? "" : " ; ") + clause_text(c);
  }
  return out;
}

// Serves both tests: expected is the rendered tree in one and the error message in the other.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(WriteClauses, Parses) {
  // Some results are not plain from the input. With two ON CREATE SET parts only the second
  // remains, so n.a = 1 is gone and n.b = 2 is printed. Labels joined by & in INSERT become the
  // same label list as a colon chain in CREATE, and IS works both as a label marker and as a
  // variable name, as in (is IS A).
  const Case cases[] = {
      {"create chain", "CREATE (a:Person:Admin {name: 'x'})-[r:KNOWS {since: 2020}]->(b)",
       "Create (a:Person:Admin {name='x'})-[r:KNOWS {since=2020}]->(b)"},
      {"create incoming", "CREATE (a)<-[:T]-(b)", "Create (a)<-[:T]-(b)"},
      {"create two patterns", "CREATE (a), (b:B)", "Create (a) (b:B)"},
      {"label parameter", "CREATE (n:$lbl)", "Create (n:$lbl @0=lbl)"},
      {"extra label parameter", "CREATE (n:A:$x)", "Create (n:A:$x @1=x)"},
      {"type parameter", "CREATE (a)-[:$t]->(b)", "Create (a)-[:$t @t]->(b)"},
      {"insert", "INSERT (a:A&B {k: 1})-[:T]->(b)", "Create (a:A:B {k=1})-[:T]->(b)"},
      {"insert is label", "INSERT (a IS A)", "Create (a:A)"},
      {"insert is as variable", "INSERT (is IS A)", "Create (is:A)"},
      {"insert edge is type", "INSERT (a)-[r IS T]->(b)", "Create (a)-[r:T]->(b)"},
      {"merge actions", "MERGE (n:P {id: 1}) ON CREATE SET n.a = 1 ON CREATE SET n.b = 2",
       "Merge (n:P {id=1}) ON CREATE [Property n.b = 2]"},
      {"merge both actions", "MERGE (n) ON MATCH SET n.a = 1 ON CREATE SET n:L",
       "Merge (n) ON CREATE [Label n:L] ON MATCH [Property n.a = 1]"},
      {"set items", "MATCH (n) SET n.a = 1, n:L, n += {b: 2}, n = {c: 3}",
       "Set Property n.a = 1, Label n:L, Map n += {b: 2}, Map n = {c: 3}"},
      {"set path", "MATCH (n) SET n.m.k[0] = 1", "Set Property n.m Field k Index 0 = 1"},
      {"set label chain and parameter", "MATCH (n) SET n:A:$b", "Set Label n:A, Label n:$b @b"},
      {"detach delete", "MATCH (a), (b) DETACH DELETE a, b", "DetachDelete a b"},
      {"nodetach delete", "MATCH (a) NODETACH DELETE a", "Delete a"},
      {"remove", "MATCH (n) REMOVE n:A:B, n.p", "Remove Label n:A Label n:B Property n.p"},
      {"foreach", "FOREACH (x IN [1,2] | CREATE (:N {v: x}) SET x.a = 1)",
       "Foreach x IN [1, 2] | [Create (:N {v=x})] [Set Property x.a = 1]"},
      {"nested foreach", "FOREACH (x IN l | FOREACH (y IN x | DELETE y))",
       "Foreach x IN l | [Foreach y IN x | [Delete y]]"},
      {"empty foreach body", "FOREACH (x IN l | )", "Foreach x IN l |"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(writes(c.input), c.expected);
  }
}

TEST(WriteClauses, Errors) {
  // Several messages depend on where parsing stops. DELETE a.x takes a as the whole target, so the
  // dot is reported as a bad start of the next clause. An unclosed FOREACH still looks for another
  // body clause after CREATE (n), so the end of input is reported as a clause that is not allowed
  // there. CREATE with two types fails on the leftover Pipe token, while INSERT has a message of
  // its own.
  const Case cases[] = {
      {"undirected create", "CREATE (a)-[:T]-(b)", "CREATE edges must have a direction (-> or <-)"},
      {"two arrows", "CREATE (a)<-[:T]->(b)", "Cannot have both < and > in CREATE edge pattern"},
      {"no type", "CREATE (a)-[]->(b)", "CREATE requires a relationship type (e.g. [:KNOWS])"},
      {"two types", "CREATE (a)-[:A|B]->(b)", "Expected RBracket, found Pipe"},
      {"schema after clause", "MATCH (n) CREATE INDEX FOR (p:P) ON (p.x)",
       "schema commands (CREATE/DROP INDEX, CREATE/DROP CONSTRAINT, SHOW INDEXES) are standalone "
       "statements: they cannot follow another clause or appear inside a CALL { } subquery body"},
      {"insert colon chain", "INSERT (a:A:B)",
       "INSERT requires '&' between multiple labels; ':' may introduce only the first label"},
      {"insert map parameter", "INSERT (a $props)",
       "INSERT properties must be an inline map, not a map parameter"},
      {"insert edge map parameter", "INSERT (a)-[:T $p]->(b)",
       "INSERT properties must be an inline map, not a map parameter"},
      {"insert two types", "INSERT (a)-[:T|U]->(b)",
       "INSERT relationships require exactly one static type"},
      {"insert no type", "INSERT (a)-[r]->(b)",
       "INSERT requires exactly one static relationship type introduced by ':' or IS"},
      {"insert two arrows", "INSERT (a)<-[:T]->(b)",
       "INSERT relationships must have exactly one direction"},
      {"insert undirected", "INSERT (a)-[:T]-(b)",
       "INSERT relationships must be directed with -> or <-"},
      {"insert named path", "INSERT p = (a)",
       "INSERT does not allow named paths; remove the path assignment"},
      {"insert parameter label", "INSERT (a:$x)",
       "Expected static label after ':' or IS in INSERT, got $x"},
      {"merge on delete", "MERGE (n) ON DELETE SET n.a = 1",
       "Expected CREATE or MATCH after ON in MERGE, got DELETE"},
      {"merge on end", "MERGE (n) ON",
       "Expected CREATE or MATCH after ON in MERGE, got end of input"},
      {"set without name", "SET 1", "Expected variable name in SET, got 1"},
      {"set trailing comma", "MATCH (n) SET n.a = 1,",
       "Expected variable name in SET, got end of input"},
      {"set bare variable", "MATCH (n) SET n",
       "Expected '.', ':', '=', or '+=' after variable name in SET"},
      {"set path without equals", "MATCH (n) SET n.a 1", "Expected Equals, found IntLit(1)"},
      {"set path at end", "MATCH (n) SET n.a", "Expected Equals, but reached end of query"},
      {"delete property", "MATCH (a) DELETE a.x", "Unexpected token at start of clause: ."},
      {"delete keyword", "MATCH (a) DELETE match",
       "Expected variable name in DELETE, got MATCH \u2014 a reserved keyword; backtick it "
       "(`match`) to use it as a name"},
      {"remove without name", "REMOVE 1", "Expected variable name in REMOVE, got 1"},
      {"remove bare", "MATCH (n) REMOVE n", "Expected '.' or ':' after variable name in REMOVE"},
      {"remove property name", "MATCH (n) REMOVE n.", "Expected property name after '.' in REMOVE"},
      {"foreach match", "FOREACH (x IN l | MATCH (n))",
       "FOREACH body may only contain CREATE / INSERT / SET / DELETE / REMOVE / MERGE / FOREACH, "
       "got MATCH"},
      {"foreach unclosed", "FOREACH (x IN l | CREATE (n)",
       "FOREACH body may only contain CREATE / INSERT / SET / DELETE / REMOVE / MERGE / FOREACH, "
       "got end of input"},
      {"foreach variable", "FOREACH (match IN l | CREATE (n))",
       "Expected identifier, got MATCH \u2014 a reserved keyword; backtick it (`match`) to use it "
       "as a name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_error_head(c.input), c.expected);
  }
}

}  // namespace
}  // namespace write_clauses_tests
}  // namespace tarnel::engine::cypher
