/*
 * Parses one pattern text by recursive descent and returns its alternating nodes and edges.
 * parse_match_pattern lexes the text into a PatternState, then calls the node and edge parsers in
 * turn; both hand '{' blocks to the property parser. They share the cursor s.pos, look at the next
 * token to choose a branch and never step back. A failure is passed straight up as an error text,
 * so a half-built node or edge is dropped.
 */
#include "engine/graph/cypher/parser/pattern_string.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tarnel::engine::cypher {
namespace {

// Upper limit where a range gives none: * means 1 to 10 hops and *3.. means 3 to 10.
constexpr std::uint64_t kDefaultMaxHops = 10;

std::string_view type_after_colon_failure() {
  return "Expected connection/edge type after ':'. Example: -[:KNOWS]->, -[e:WORKS_AT]-> or "
         "-[:$type]->";
}

ParseResult<std::uint64_t> hop_count(const PatternToken& t) {
  // *-2 does arrive here as IntLit(-2), because the lexer joins the minus to the number. The test
  // has to precede the cast, which would turn -2 into a huge unsigned count.
  if (t.int_value < 0) {
    return std::unexpected(fmt::format(
        "Invalid hop count {} in variable-length path: hop counts must not be negative. "
        "Examples: *2, *1..3, *..5, *1..",
        t.int_value));
  }
  return static_cast<std::uint64_t>(t.int_value);
}

// After '*': the hop range.
ParseResult<std::pair<std::uint64_t, std::uint64_t>> parse_range(PatternState& s) {
  if (s.next_is(PatternTokenKind::IntLit)) {
    auto n = hop_count(*s.peek());
    if (!n) return std::unexpected(n.error());
    ++s.pos;
    if (!s.next_is(PatternTokenKind::DotDot)) return std::pair{*n, *n};
    ++s.pos;
    if (!s.next_is(PatternTokenKind::IntLit)) {
      // max keeps the range from being empty when the minimum is above the default: *15.. gives 15
      // to 15, not 15 to 10.
      return std::pair{*n, std::max(*n, kDefaultMaxHops)};
    }
    auto m = hop_count(*s.peek());
    if (!m) return std::unexpected(m.error());
    ++s.pos;
    if (*n > *m) {
      return std::unexpected(fmt::format(
          "Invalid variable-length range *{}..{}: minimum hop count ({}) exceeds maximum ({}). "
          "Use *{}..{} instead.",
          *n, *m, *n, *m, *m, *n));
    }
    return std::pair{*n, *m};
  }
  if (s.next_is(PatternTokenKind::DotDot)) {
    ++s.pos;
    if (!s.next_is(PatternTokenKind::IntLit)) {
      return std::unexpected(
          std::string("Expected max hop count after '*..'. Example: *..3 means up to 3 hops"));
    }
    auto m = hop_count(*s.peek());
    if (!m) return std::unexpected(m.error());
    ++s.pos;
    return std::pair{std::uint64_t{1}, *m};
  }
  return std::pair{std::uint64_t{1}, kDefaultMaxHops};
}

// The cursor stands on '<' or '-'. A leading '<' is just remembered; the direction is settled
// after the second dash, when a '>' may follow. Neither arrow gives Both, and the two together are
// an error.
ParseResult<EdgePattern> parse_edge(PatternState& s) {
  bool incoming = false;
  if (s.next_is(PatternTokenKind::LessThan)) {
    ++s.pos;
    incoming = true;
  }
  if (auto r = pattern_expect_token(s, PatternTokenKind::Dash); !r) {
    return std::unexpected(r.error());
  }
  EdgePattern edge;
  edge.needs_path_info = true;
  edge.skip_target_type_check = false;
  // A second dash right away is the short form --, --> or <--, which has no bracket part and so no
  // variable, type, range or properties.
  if (s.next_is(PatternTokenKind::Dash)) {
    ++s.pos;
    if (s.next_is(PatternTokenKind::GreaterThan)) {
      ++s.pos;
      if (incoming) {
        return std::unexpected(std::string(
            "Invalid edge pattern: cannot have both '<' and '>' arrows. Use --> for outgoing, <-- "
            "for incoming, or -- for both directions."));
      }
      edge.direction = PatternDirection::Outgoing;
    } else {
      edge.direction = incoming ? PatternDirection::Incoming : PatternDirection::Both;
    }
    return edge;
  }
  if (auto r = pattern_expect_token(s, PatternTokenKind::LBracket); !r) {
    return std::unexpected(r.error());
  }
  if (s.next_is(PatternTokenKind::Identifier)) {
    edge.variable = s.peek()->text;
    ++s.pos;
  }
  if (s.next_is(PatternTokenKind::Colon)) {
    ++s.pos;
    std::vector<std::string> types;
    auto first = parse_pattern_type_name(s, type_after_colon_failure());
    if (!first) return std::unexpected(first.error());
    // Keeps the position of a parameter among the types next to its name: [:KNOWS|$t] gives the
    // types KNOWS and $t and a ParamLabel of 1 and t. Below, types.size() is read before the push,
    // when it equals the index the new type will get.
    if (first->param) edge.type_params.push_back(ParamLabel{0, *first->param});
    types.push_back(first->text);
    while (s.next_is(PatternTokenKind::Pipe)) {
      ++s.pos;
      auto next = parse_pattern_type_name(
          s, "Expected connection/edge type after '|'. Example: -[:KNOWS|LIKES]->");
      if (!next) return std::unexpected(next.error());
      if (next->param) edge.type_params.push_back(ParamLabel{types.size(), *next->param});
      types.push_back(next->text);
    }
    // connection_type takes its copy before the list is moved away. connection_types is filled
    // just for two or more types; repeated types are kept.
    edge.connection_type = types.front();
    if (types.size() > 1) edge.connection_types = std::move(types);
  }
  // The order inside the brackets is fixed: variable, types, range, properties. A '*' after the
  // properties fails at the ']' check.
  if (s.next_is(PatternTokenKind::Star)) {
    ++s.pos;
    auto range = parse_range(s);
    if (!range) return std::unexpected(range.error());
    edge.var_length = *range;
  }
  if (s.next_is(PatternTokenKind::LBrace)) {
    auto props = parse_pattern_properties(s);
    if (!props) return std::unexpected(props.error());
    edge.properties = std::move(*props);
  }
  if (auto r = pattern_expect_token(s, PatternTokenKind::RBracket); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = pattern_expect_token(s, PatternTokenKind::Dash); !r) {
    return std::unexpected(r.error());
  }
  if (s.next_is(PatternTokenKind::GreaterThan)) {
    ++s.pos;
    if (incoming) {
      return std::unexpected(std::string(
          "Invalid edge pattern: cannot have both '<' and '>' arrows. Use -[]-> for outgoing, "
          "<-[]- for incoming, or -[]- for both directions."));
    }
    edge.direction = PatternDirection::Outgoing;
  } else {
    edge.direction = incoming ? PatternDirection::Incoming : PatternDirection::Both;
  }
  return edge;
}

ParseResult<PropertyCondition> parse_property_value(PatternState& s) {
  const PatternToken* t = s.peek();
  if (t == nullptr) return std::unexpected(std::string("Expected value, got end of input"));
  switch (t->kind) {
    case PatternTokenKind::StringLit:
      ++s.pos;
      return PropertyCondition::Equals{Value::string(t->text)};
    case PatternTokenKind::IntLit:
      ++s.pos;
      return PropertyCondition::Equals{Value::int64(t->int_value)};
    case PatternTokenKind::FloatLit:
      ++s.pos;
      return PropertyCondition::Equals{Value::float64(t->float_value)};
    case PatternTokenKind::BoolLit:
      ++s.pos;
      return PropertyCondition::Equals{Value::boolean(t->bool_value)};
    // Reached when the minus and the number are separate tokens, as in "- 1". Numbers with a minus
    // of their own are refused, so "- -1" is an error; this also rules out negating the smallest
    // int64, which would overflow.
    case PatternTokenKind::Dash: {
      ++s.pos;
      const PatternToken* num = s.peek();
      if (num == nullptr) {
        return std::unexpected(std::string(
            "Expected a numeric literal after '-' in an inline map value (e.g. {temp: -1}), got "
            "end of input"));
      }
      if (num->kind == PatternTokenKind::IntLit && num->int_value >= 0) {
        ++s.pos;
        return PropertyCondition::Equals{Value::int64(-num->int_value)};
      }
      if (num->kind == PatternTokenKind::FloatLit && !std::signbit(num->float_value)) {
        ++s.pos;
        return PropertyCondition::Equals{Value::float64(-num->float_value)};
      }
      return std::unexpected(fmt::format(
          "Expected a numeric literal after '-' in an inline map value (e.g. {{temp: -1}}), got {}",
          pattern_token_debug(*num)));
    }
    case PatternTokenKind::Parameter:
      ++s.pos;
      return PropertyCondition::EqualsParam{t->text};
    case PatternTokenKind::Identifier: {
      ++s.pos;
      // A bare name compares with a variable; {id: other.id} compares with property id of other.
      // One dot is read, so a further .x is left over and refused as a property key.
      if (!s.next_is(PatternTokenKind::Dot)) return PropertyCondition::EqualsVar{t->text};
      ++s.pos;
      if (!s.next_is(PatternTokenKind::Identifier)) {
        return std::unexpected(std::string(
            "Expected a property name after '.' in inline map value (e.g. {id: other.id})"));
      }
      const std::string prop = s.peek()->text;
      ++s.pos;
      return PropertyCondition::EqualsNodeProp{t->text, prop};
    }
    default:
      return std::unexpected(fmt::format("Expected value, got {}", pattern_token_debug(*t)));
  }
}

}  // namespace

ParseStatus pattern_expect_token(PatternState& s, PatternTokenKind kind) {
  const PatternToken* t = s.peek();
  if (t == nullptr) {
    return std::unexpected(fmt::format(
        "Syntax error: expected '{}', but reached end of pattern. Pattern may be incomplete.",
        pattern_token_display(kind)));
  }
  // Moves on before the comparison, so a mismatch has already consumed the wrong token. Callers
  // here return the error at once and do not retry from that position.
  ++s.pos;
  if (t->kind != kind) {
    return std::unexpected(
        fmt::format("Syntax error: expected '{}', but found '{}'. Check your pattern syntax.",
                    pattern_token_display(kind), pattern_token_display(t->kind)));
  }
  return {};
}

ParseResult<PatternTypeName> parse_pattern_type_name(PatternState& s, std::string_view failure) {
  const PatternToken* t = s.peek();
  if (t != nullptr && t->kind == PatternTokenKind::Identifier) {
    ++s.pos;
    return PatternTypeName{t->text, std::nullopt};
  }
  if (t != nullptr && t->kind == PatternTokenKind::Parameter) {
    ++s.pos;
    // The text keeps the '$' as a placeholder label and the second field has the bare name: $label
    // gives "$label" and "label".
    return PatternTypeName{"$" + t->text, t->text};
  }
  return std::unexpected(std::string(failure));
}

ParseResult<NodePattern> parse_pattern_node(PatternState& s) {
  if (auto r = pattern_expect_token(s, PatternTokenKind::LParen); !r) {
    return std::unexpected(r.error());
  }
  NodePattern node;
  constexpr std::string_view kTypeFailure =
      "Expected node type name after ':'. Example: (:Person), (n:Person) or (n:$label)";
  // Reads the first label, which has index 0 in label_params. Labels after it count on from 1 in
  // both forms: $b has index 1 in (n:A|$b) and in (n:A:$b).
  auto read_type = [&]() -> ParseStatus {
    ++s.pos;  // ':'
    auto name = parse_pattern_type_name(s, kTypeFailure);
    if (!name) return std::unexpected(name.error());
    node.node_type = name->text;
    if (name->param) node.label_params.push_back(ParamLabel{0, *name->param});
    return {};
  };
  if (s.next_is(PatternTokenKind::Colon)) {
    if (auto r = read_type(); !r) return std::unexpected(r.error());
  } else if (s.next_is(PatternTokenKind::Identifier)) {
    node.variable = s.peek()->text;
    ++s.pos;
    if (s.next_is(PatternTokenKind::Colon)) {
      if (auto r = read_type(); !r) return std::unexpected(r.error());
    }
  }
  if (s.next_is(PatternTokenKind::Pipe)) {
    if (!node.node_type) {
      return std::unexpected(std::string("Label alternation needs a first label: (n:A|B)"));
    }
    std::vector<std::string> alts{*node.node_type};
    while (s.next_is(PatternTokenKind::Pipe)) {
      ++s.pos;
      auto name = parse_pattern_type_name(
          s, "Expected node label name after '|'. Example: (n:Law|Regulation)");
      if (!name) return std::unexpected(name.error());
      // Repeats are dropped, along with their parameter entry, so indexes match alts as stored:
      // (n:A|A|$b) gives A and $b, with $b at index 1.
      if (std::find(alts.begin(), alts.end(), name->text) == alts.end()) {
        if (name->param) node.label_params.push_back(ParamLabel{alts.size(), *name->param});
        alts.push_back(name->text);
      }
    }
    node.alt_labels = std::move(alts);
  }
  // Takes further ':' labels, then at most one property block. A ':' seen here follows a first
  // label, since the code above consumed the first one. (n:A|B:C) is refused here, and (n:A:B|C)
  // at the ')' check.
  while (true) {
    if (s.next_is(PatternTokenKind::Colon)) {
      if (node.alt_labels) {
        return std::unexpected(std::string(
            "Cannot mix label alternation '|' with a ':' label chain in one node pattern \u2014 "
            "write (n:A|B) or (n:A:B), or split the predicate into WHERE"));
      }
      ++s.pos;
      auto name = parse_pattern_type_name(
          s, "Expected node label name after ':'. Example: (n:Person:Manager)");
      if (!name) return std::unexpected(name.error());
      if (name->param) {
        node.label_params.push_back(ParamLabel{1 + node.extra_labels.size(), *name->param});
      }
      node.extra_labels.push_back(name->text);
      continue;
    }
    if (s.next_is(PatternTokenKind::LBrace)) {
      auto props = parse_pattern_properties(s);
      if (!props) return std::unexpected(props.error());
      node.properties = std::move(*props);
    }
    break;
  }
  if (auto r = pattern_expect_token(s, PatternTokenKind::RParen); !r) {
    return std::unexpected(r.error());
  }
  return node;
}

ParseResult<PropertyConditions> parse_pattern_properties(PatternState& s) {
  if (auto r = pattern_expect_token(s, PatternTokenKind::LBrace); !r) {
    return std::unexpected(r.error());
  }
  constexpr std::string_view kKeyFailure =
      "Expected property key or '}' to close properties block. Example: {name: 'Alice'}";
  PropertyConditions props;
  while (const PatternToken* t = s.peek()) {
    if (t->kind == PatternTokenKind::RBrace) {
      ++s.pos;
      return props;
    }
    // Keys must be Identifier tokens. An unquoted true lexes as BoolLit and would fail here, so
    // collect has to put such keys in backquotes.
    if (t->kind != PatternTokenKind::Identifier) return std::unexpected(std::string(kKeyFailure));
    const std::string key = t->text;
    ++s.pos;
    if (auto r = pattern_expect_token(s, PatternTokenKind::Colon); !r) {
      return std::unexpected(r.error());
    }
    auto value = parse_property_value(s);
    if (!value) return std::unexpected(value.error());
    // A repeated key keeps the last value: {a: 1, a: 2} leaves a equal to 2.
    props.insert_or_assign(key, std::move(*value));
    // The comma is optional after a value, so {a: 1 b: 2} and {a: 1,} both parse.
    if (s.next_is(PatternTokenKind::Comma)) ++s.pos;
  }
  return std::unexpected(std::string(kKeyFailure));
}

ParseResult<Pattern> parse_match_pattern(std::string_view text) {
  auto tokens = lex_pattern(text);
  if (!tokens) return std::unexpected(tokens.error());
  PatternState s{std::move(*tokens), 0};
  Pattern pattern;
  auto first = parse_pattern_node(s);
  if (!first) return std::unexpected(first.error());
  pattern.elements.emplace_back(std::move(*first));
  // Each edge must be followed by a node, so elements begins and ends with a node: (a)-->(b) gives
  // three entries. Empty text fails earlier, in the first node, for want of '('.
  while (s.next_is(PatternTokenKind::Dash) || s.next_is(PatternTokenKind::LessThan)) {
    auto edge = parse_edge(s);
    if (!edge) return std::unexpected(edge.error());
    pattern.elements.emplace_back(std::move(*edge));
    auto node = parse_pattern_node(s);
    if (!node) return std::unexpected(node.error());
    pattern.elements.emplace_back(std::move(*node));
  }
  // What follows the last node must be an edge or the end; (a)(b) stops here at the second LParen.
  if (const PatternToken* t = s.peek()) {
    return std::unexpected(fmt::format("unexpected trailing input after pattern: {} (in {})",
                                       pattern_token_debug(*t), text));
  }
  return pattern;
}

}  // namespace tarnel::engine::cypher
