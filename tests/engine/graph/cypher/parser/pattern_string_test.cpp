/*
 * Drives the parser of pattern text directly and flattens its result to one short string that can
 * be compared. parse returns either "error: " plus the message or the output of describe, which
 * walks the elements in order and relies on small helpers for property values and parameter slots.
 * The notation spells out what the parser filled in, such as range bounds, alternatives and slots,
 * so an expected string may differ from its input. A last test looks at the lexer beneath, where
 * numbers, dots and backticks are told apart.
 */
#include "engine/graph/cypher/parser/pattern_string.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/graph/cypher/parser/pattern_lexer.h"

namespace tarnel::engine::cypher {
namespace pattern_string_tests {
namespace {

// The f suffix keeps a float apart from an integer of equal value. A kind not listed prints "?",
// which no case expects, so it shows up as a mismatch.
std::string value_text(const Value& v) {
  switch (v.kind()) {
    case ValueKind::String:
      return fmt::format("'{}'", v.as_string());
    case ValueKind::Int64:
      return fmt::format("{}", v.as_int64());
    case ValueKind::Float64:
      return fmt::format("{}f", v.as_float64());
    case ValueKind::Boolean:
      return v.as_boolean() ? "true" : "false";
    default:
      return "?";
  }
}

// Entries appear in the map's own order, not in input order: {name: "Al", age: 3,} prints as
// {age=3,name='Al'}. A condition kind without a branch here would print as the key and "=" with
// nothing after it.
std::string props_text(const PropertyConditions& props) {
  std::string out = "{";
  for (const auto& [k, c] : props) {
    // The opening brace alone has size 1, so a longer string means that an entry was already
    // written and a comma is due.
    if (out.size() > 1) out += ",";
    out += k + "=";
    if (const auto* e = std::get_if<PropertyCondition::Equals>(&c.kind)) {
      out += value_text(e->value);
    } else if (const auto* p = std::get_if<PropertyCondition::EqualsParam>(&c.kind)) {
      out += "$" + p->name;
    } else if (const auto* var = std::get_if<PropertyCondition::EqualsVar>(&c.kind)) {
      out += "var " + var->name;
    } else if (const auto* np = std::get_if<PropertyCondition::EqualsNodeProp>(&c.kind)) {
      out += np->var + "." + np->prop;
    }
  }
  return out + "}";
}

std::string params_text(const std::vector<ParamLabel>& params) {
  std::string out;
  // The slot is the label's position, counted from 0: [:$t|U|$v] gives @0=t @2=v, as U takes slot
  // 1 without being a parameter. The label itself keeps its dollar sign in the pattern.
  for (const auto& p : params) out += fmt::format(" @{}={}", p.slot, p.param);
  return out;
}

// A compact text of a pattern: (var:Type:Extra|alts {props} @slot=param) and
// -[var:T|U*min..max {props}]-> with the direction as <- / -> / -- ends.
std::string describe(const Pattern& pattern) {
  std::string out;
  for (const auto& el : pattern.elements) {
    if (const NodePattern* n = el.node()) {
      out += "(" + n->variable.value_or("");
      if (n->node_type) out += ":" + *n->node_type;
      for (const auto& l : n->extra_labels) out += ":" + l;
      // The alternatives include the first label, which is also the node type, so (n:A|B|A) prints
      // as (n:A alt=A|B).
      if (n->alt_labels) out += " alt=" + fmt::format("{}", fmt::join(*n->alt_labels, "|"));
      if (n->properties) out += " " + props_text(*n->properties);
      out += params_text(n->label_params) + ")";
    } else {
      const EdgePattern* e = el.edge();
      // An edge without a direction gets no arrowhead at either end: "-[" here and "]-" below.
      out += e->direction == PatternDirection::Incoming ? "<-[" : "-[";
      out += e->variable.value_or("");
      if (e->connection_type) out += ":" + *e->connection_type;
      if (e->connection_types) {
        out += " types=" + fmt::format("{}", fmt::join(*e->connection_types, "|"));
      }
      // The parser has filled in both bounds, so this shows the range in force and not what was
      // typed.
      if (e->var_length) out += fmt::format("*{}..{}", e->var_length->first, e->var_length->second);
      if (e->properties) out += " " + props_text(*e->properties);
      out += params_text(e->type_params);
      out += e->direction == PatternDirection::Outgoing ? "]->" : "]-";
      // These three are checked for each edge described, so the text notation needs no marks for
      // them.
      EXPECT_TRUE(e->needs_path_info);
      EXPECT_FALSE(e->skip_target_type_check);
      EXPECT_FALSE(e->edge_filter.has_value());
    }
  }
  return out;
}

// One string covers both outcomes, so a table of successes can also hold a row that expects a
// failure.
std::string parse(const std::string& text) {
  auto r = parse_match_pattern(text);
  return r ? describe(*r) : "error: " + r.error();
}

TEST(PatternString, Parses) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // A range without a minimum starts at 1. One without a maximum ends at 10, or at its minimum if
  // that is larger: *2.. gives 2..10 and *12.. gives 12..12. A single number is both bounds, so *0
  // gives 0..0. Repeated node labels are dropped, yet repeated edge types stay: A|B|A gives A|B,
  // R|S|R is unchanged. Commas between properties are optional, and a key given twice keeps the
  // later value. The unclosed string swallows the rest of the text, so the complaint is about the
  // missing brace.
  const Case cases[] = {
      {"bare node", "(n)", "(n)"},
      {"anonymous typed", "(:Person)", "(:Person)"},
      {"chain with range", "(a:Person{name:'Al'})-[:KNOWS*2..]->(b)",
       "(a:Person {name='Al'})-[:KNOWS*2..10]->(b)"},
      {"range above default", "(a)-[*12..]->(b)", "(a)-[*12..12]->(b)"},
      {"zero range", "(a)-[*0]->(b)", "(a)-[*0..0]->(b)"},
      {"bare star", "(a)-[*]-(b)", "(a)-[*1..10]-(b)"},
      {"upper bound only", "(a)-[*..3]->(b)", "(a)-[*1..3]->(b)"},
      {"zero upper bound accepted", "(a)-[*..0]->(b)", "(a)-[*1..0]->(b)"},
      {"explicit range", "(a)-[r:T*1..3]->(b)", "(a)-[r:T*1..3]->(b)"},
      {"incoming short", "(a)<--(b)", "(a)<-[]-(b)"},
      {"both short", "(a)--(b)", "(a)-[]-(b)"},
      {"outgoing short", "(a)-->(b)", "(a)-[]->(b)"},
      {"incoming long", "(a)<-[r]-(b)", "(a)<-[r]-(b)"},
      {"alternation dedup", "(n:A|B|A)", "(n:A alt=A|B)"},
      {"edge types keep repeats", "()-[:R|S|R]->()", "()-[:R types=R|S|R]->()"},
      {"param label", "(n:$lbl)", "(n:$lbl @0=lbl)"},
      {"param extra label", "(n:A:$b)", "(n:A:$b @1=b)"},
      {"param alternative", "(n:A|$b)", "(n:A alt=A|$b @1=b)"},
      {"param edge types", "()-[:$t|U|$v]->()", "()-[:$t types=$t|U|$v @0=t @2=v]->()"},
      {"double quotes and trailing comma", "(n:Person {name: \"Al\", age: 3,})",
       "(n:Person {age=3,name='Al'})"},
      {"no comma needed", "(n {a: 1 b: 2})", "(n {a=1,b=2})"},
      {"later key wins", "(n {a: 1, a: 2})", "(n {a=2})"},
      {"spaced negative", "(n {t: - 5})", "(n {t=-5})"},
      {"negative literal", "(n {t: -5, u: -.5})", "(n {t=-5,u=-0.5f})"},
      {"spaced negative float", "(n {t: - 1.5})", "(n {t=-1.5f})"},
      {"bool", "(n {x: true, y: false})", "(n {x=true,y=false})"},
      {"backticked True stays a name", "(n:`True`)", "(n:True)"},
      {"float", "(n {v: 1.5, w: .5})", "(n {v=1.5f,w=0.5f})"},
      {"param value", "(n {v: $p})", "(n {v=$p})"},
      {"var value", "(n {v: m})", "(n {v=var m})"},
      {"node prop value", "(n {id: other.id})", "(n {id=other.id})"},
      {"empty block", "(n {})", "(n {})"},
      {"edge properties", "()-[r {w: 2}]->()", "()-[r {w=2}]->()"},
      {"escapes in strings", "(n {s: 'a\\'b\\n'})", "(n {s='a'b\n'})"},
      {"open string ends with text", "(n {s: 'abc",
       "error: Expected property key or '}' to close "
       "properties block. Example: {name: 'Alice'}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(c.text), c.expected);
  }
}

TEST(PatternString, Errors) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // In {t:--5} the first minus stands alone and the second already belongs to the number, hence
  // IntLit(-5) in the message. 9223372036854775808 is one more than a signed 64-bit integer can
  // hold. (n:A|B:C) is refused because a node may join its labels with "|" or with ":", not with
  // both. Cut-off input has its own wording: "(n {t:" ends where a value is due and reports the
  // end of input instead of a token.
  const Case cases[] = {
      {"range reversed", "(a)-[*3..1]->(b)",
       "Invalid variable-length range *3..1: minimum hop count (3) exceeds maximum (1). Use *1..3 "
       "instead."},
      {"negative hops", "(a)-[*-1]->(b)",
       "Invalid hop count -1 in variable-length path: hop counts must not be negative. Examples: "
       "*2, *1..3, *..5, *1.."},
      {"dotdot without max", "(a)-[*..]->(b)",
       "Expected max hop count after '*..'. Example: *..3 means up to 3 hops"},
      {"both arrows short", "(a)<-->(b)",
       "Invalid edge pattern: cannot have both '<' and '>' arrows. Use --> for outgoing, <-- for "
       "incoming, or -- for both directions."},
      {"both arrows long", "(a)<-[r]->(b)",
       "Invalid edge pattern: cannot have both '<' and '>' arrows. Use -[]-> for outgoing, <-[]- "
       "for incoming, or -[]- for both directions."},
      {"dash then node", "(a)-(b)",
       "Syntax error: expected '[', but found '('. Check your pattern syntax."},
      {"incomplete", "(a",
       "Syntax error: expected ')', but reached end of pattern. Pattern may be incomplete."},
      {"trailing input", "(a)(b)", "unexpected trailing input after pattern: LParen (in (a)(b))"},
      {"trailing identifier", "(n:A)x",
       "unexpected trailing input after pattern: Identifier(\"x\") (in (n:A)x)"},
      {"mixing", "(n:A|B:C)",
       "Cannot mix label alternation '|' with a ':' label chain in one node pattern \u2014 write "
       "(n:A|B) or (n:A:B), or split the predicate into WHERE"},
      {"alternation without label", "(n|A)", "Label alternation needs a first label: (n:A|B)"},
      {"missing node type", "(:)",
       "Expected node type name after ':'. Example: (:Person), (n:Person) or (n:$label)"},
      {"missing alternative", "(n:A|)",
       "Expected node label name after '|'. Example: (n:Law|Regulation)"},
      {"missing extra label", "(n:A:)",
       "Expected node label name after ':'. Example: (n:Person:Manager)"},
      {"missing edge type", "()-[:]->()",
       "Expected connection/edge type after ':'. Example: -[:KNOWS]->, -[e:WORKS_AT]-> or "
       "-[:$type]->"},
      {"missing edge alternative", "()-[:A|]->()",
       "Expected connection/edge type after '|'. Example: -[:KNOWS|LIKES]->"},
      {"double negative", "(n {t:--5})",
       "Expected a numeric literal after '-' in an inline map value (e.g. {temp: -1}), got "
       "IntLit(-5)"},
      {"dash at end", "(n {t: -",
       "Expected a numeric literal after '-' in an inline map value (e.g. {temp: -1}), got end of "
       "input"},
      {"missing value", "(n {t:", "Expected value, got end of input"},
      {"bad value", "(n {t: (})", "Expected value, got LParen"},
      {"dot without property", "(n {id: other.})",
       "Expected a property name after '.' in inline map value (e.g. {id: other.id})"},
      {"bad key", "(n {1: 2})",
       "Expected property key or '}' to close properties block. Example: {name: 'Alice'}"},
      {"empty backticks", "(n:``)", "Empty backtick identifier"},
      {"dollar without name", "(n {a: $})", "Expected parameter name after '$'"},
      {"unexpected character", "(n {a: 'x' + 'y'})",
       "Unexpected character '+' in pattern. Valid pattern syntax: (node)-[:EDGE]->(node). Use () "
       "for nodes, [] for edges, : for types, {} for properties."},
      {"integer overflow", "(n {a: 9223372036854775808})", "Invalid integer: 9223372036854775808"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(c.text), "error: " + c.expected);
  }
}

TEST(PatternLexer, TokensAndForms) {
  // The input packs together readings that are easy to confuse. 1..3 must split into two integers
  // around DotDot and not start a decimal, whereas 1.5 is one float. x.y is three tokens, a minus
  // directly before digits is part of the literal, and a doubled backtick inside a quoted name
  // stands for one.
  auto r = lex_pattern("[*1..3] {v: 1.5} x.y $p -7 true `a``b`");
  ASSERT_TRUE(r.has_value()) << r.error();
  std::string out;
  for (const auto& t : *r) out += pattern_token_debug(t) + " ";
  EXPECT_EQ(out,
            "LBracket Star IntLit(1) DotDot IntLit(3) RBracket LBrace Identifier(\"v\") Colon "
            "FloatLit(1.5) RBrace Identifier(\"x\") Dot Identifier(\"y\") Parameter(\"p\") "
            "IntLit(-7) BoolLit(true) Identifier(\"a`b\") ");
  // Unlike the debug form, this names a kind without a value, and it calls a float a decimal.
  EXPECT_EQ(pattern_token_display(PatternTokenKind::Identifier), "identifier");
  EXPECT_EQ(pattern_token_display(PatternTokenKind::FloatLit), "decimal");
}

}  // namespace
}  // namespace pattern_string_tests
}  // namespace tarnel::engine::cypher
