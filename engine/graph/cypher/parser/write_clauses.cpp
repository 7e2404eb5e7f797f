// The writing clauses. They parse fully so that EXPLAIN can show them and the read path can
// refuse them by kind. Every value in them is read with `parse_additive`, so a condition used as a
// value must be parenthesised.

#include <fmt/format.h>

#include "engine/graph/cypher/parser/clause_parser.h"
#include "engine/graph/cypher/parser/expression_parser.h"
#include "engine/graph/cypher/parser/statement_parser.h"

namespace tarnel::engine::cypher {
namespace {

// Shared by `parse_insert` and `parse_insert_node`. Both test for a Parameter token just before
// the `{` test, so `(n:Person $props)` gets this message and not a complaint about a missing
// closing bracket.
constexpr std::string_view kInsertMapParam =
    "INSERT properties must be an inline map, not a map parameter";

// IS as a variable name of INSERT when the tokens after it say so: `followers` are the tokens that
// may follow the variable; a second IS counts when not followed by one of `second_guard`.
bool is_usable_as_insert_variable(const Parser& p, std::initializer_list<TokenKind> followers,
                                  std::initializer_list<TokenKind> second_guard) {
  // Looks ahead without moving the cursor. In `(IS:Person)` the token after IS is a follower, so
  // IS is the variable. In `(IS Person)` it is neither a follower nor another IS, so the answer is
  // false and the caller reads IS as the word that introduces the label.
  if (!p.next_is(TokenKind::Is)) return false;
  for (const TokenKind k : followers) {
    if (p.next_is(k, 1)) return true;
  }
  // With two IS in a row the token after them decides. `(IS IS Person)` makes the first IS the
  // variable and the second the introducer. In `(IS IS)` the guard finds `)` right after the
  // second, so the first IS is left to introduce the label.
  if (!p.next_is(TokenKind::Is, 1)) return false;
  for (const TokenKind k : second_guard) {
    if (p.next_is(k, 2)) return false;
  }
  return true;
}

// The reader of a FOREACH body clause starting at the cursor, or nullptr.
using ClauseReader = ParseResult<Clause> (*)(Parser&);
// Chooses by lookahead and leaves the cursor where it is, because each reader expects to consume
// its own leading keyword. A clause kind that FOREACH should accept has to be added here and in
// the error text of `parse_foreach_body`.
ClauseReader foreach_body_reader(const Parser& p) {
  const Token* t = p.peek();
  if (t == nullptr) return nullptr;
  switch (t->kind) {
    case TokenKind::Create:
      return parse_create;
    case TokenKind::Set:
      return parse_set_clause;
    case TokenKind::Delete:
    case TokenKind::Detach:
      return parse_delete;
    case TokenKind::Merge:
      return parse_merge;
    case TokenKind::Remove:
      return parse_remove;
    case TokenKind::Foreach:
      return parse_foreach;
    default:
      break;
  }
  // INSERT and NODETACH are tested as words and not by token kind, so they cannot be cases of the
  // switch. NODETACH counts when DELETE follows it; otherwise the token is reported as one that
  // cannot start a body clause.
  if (p.next_is_word("INSERT")) return parse_insert;
  if (p.next_is_word("NODETACH") && p.next_is(TokenKind::Delete, 1)) return parse_delete;
  return nullptr;
}

// Reads clauses back to back, with no separator between them, up to and including the `)` that
// closes the FOREACH. A body with no clause at all, as in `(x IN xs | )`, is accepted and gives an
// empty vector.
ParseResult<std::vector<Clause>> parse_foreach_body(Parser& p) {
  std::vector<Clause> body;
  while (!p.next_is(TokenKind::RParen)) {
    const ClauseReader reader = foreach_body_reader(p);
    // This also ends the loop when the input runs out before the `)`: with no token left the
    // reader is nullptr, so an unclosed body becomes an error instead of an endless loop.
    if (reader == nullptr) {
      return std::unexpected(fmt::format(
          "FOREACH body may only contain CREATE / INSERT / SET / DELETE / REMOVE / MERGE / "
          "FOREACH, got {}",
          describe_token_or_end(p.peek())));
    }
    // A reader that succeeds has consumed at least its keyword, so each round advances. It stops
    // at the first token it cannot use, which is where the next round looks for a clause or the
    // `)`.
    auto clause = reader(p);
    if (!clause) return std::unexpected(clause.error());
    body.push_back(std::move(*clause));
  }
  // Steps over the `)`; `parse_foreach` relies on this and does not expect one itself.
  ++p.pos;
  return body;
}

}  // namespace

ParseResult<Clause> parse_create(Parser& p) {
  // Has to come before CREATE is consumed. Read as a pattern, `CREATE INDEX ...` would fail on the
  // missing `(` with a message that says nothing about schema commands being standalone.
  if (is_create_schema_command(p)) {
    return std::unexpected(std::string(
        "schema commands (CREATE/DROP INDEX, CREATE/DROP CONSTRAINT, SHOW INDEXES) are standalone "
        "statements: they cannot follow another clause or appear inside a CALL { } subquery "
        "body"));
  }
  if (auto r = expect(p, TokenKind::Create); !r) return std::unexpected(r.error());
  CreateClause create;
  while (true) {
    auto pattern = parse_create_pattern(p);
    if (!pattern) return std::unexpected(pattern.error());
    create.patterns.push_back(std::move(*pattern));
    // A comma commits to another pattern, so a trailing comma is reported by `parse_create_node`
    // as a missing `(`.
    if (!p.next_is(TokenKind::Comma)) break;
    ++p.pos;
  }
  return Clause(Clause::Create{std::move(create)});
}

// Builds a flat list that alternates node, edge, node. `(a)-[:KNOWS]->(b)<-[:LIKES]-(c)` gives
// five elements: a, an Outgoing edge, b, an Incoming edge, c. On success the list starts and ends
// with a node and so has an odd length. `parse_merge` reads its pattern here too.
ParseResult<CreatePattern> parse_create_pattern(Parser& p) {
  CreatePattern pattern;
  auto first = parse_create_node(p);
  if (!first) return std::unexpected(first.error());
  pattern.elements.emplace_back(std::move(*first));
  // Arrows arrive as separate tokens: `<-` is LessThan then Dash, and `->` is Dash then
  // GreaterThan. Either first token commits to an edge, so whatever follows must complete one or
  // the whole pattern fails.
  while (p.next_is(TokenKind::Dash) || p.next_is(TokenKind::LessThan)) {
    bool incoming = false;
    if (p.next_is(TokenKind::LessThan)) {
      ++p.pos;
      incoming = true;
    }
    if (auto r = expect(p, TokenKind::Dash); !r) return std::unexpected(r.error());
    if (auto r = expect(p, TokenKind::LBracket); !r) return std::unexpected(r.error());
    CreateEdgePattern edge;
    // The name is taken as a variable when `:` or `]` comes next. For `[r]` it is consumed and the
    // check below then reports the missing type; for `[r {w: 1}]` it stays in place and the same
    // check reports the same thing.
    if (p.next_is(TokenKind::Identifier) &&
        (p.next_is(TokenKind::Colon, 1) || p.next_is(TokenKind::RBracket, 1))) {
      edge.variable = p.advance()->text;
    }
    if (!p.next_is(TokenKind::Colon)) {
      return std::unexpected(std::string("CREATE requires a relationship type (e.g. [:KNOWS])"));
    }
    ++p.pos;
    auto type = expect_name_or_parameter(p, "relationship type after ':'");
    if (!type) return std::unexpected(type.error());
    // The type may be written as a name or as a parameter, so both parts of the result are carried
    // into the edge.
    edge.connection_type = std::move(type->text);
    edge.type_param = std::move(type->param);
    if (p.next_is(TokenKind::LBrace)) {
      auto props = parse_property_map(p, false);
      if (!props) return std::unexpected(props.error());
      edge.properties = std::move(*props);
    }
    if (auto r = expect(p, TokenKind::RBracket); !r) return std::unexpected(r.error());
    if (auto r = expect(p, TokenKind::Dash); !r) return std::unexpected(r.error());
    // The direction is settled here from both ends. `<` alone gives Incoming and `>` alone gives
    // Outgoing; `<-[:T]->` and `-[:T]-` are errors. An edge that gets past this point has exactly
    // one direction.
    if (p.next_is(TokenKind::GreaterThan)) {
      ++p.pos;
      if (incoming) {
        return std::unexpected(std::string("Cannot have both < and > in CREATE edge pattern"));
      }
      edge.direction = PatternDirection::Outgoing;
    } else {
      if (!incoming) {
        return std::unexpected(std::string("CREATE edges must have a direction (-> or <-)"));
      }
      edge.direction = PatternDirection::Incoming;
    }
    pattern.elements.emplace_back(std::move(edge));
    // A node is mandatory after each edge, so `(a)-[:T]->` fails here instead of leaving a pattern
    // that ends in an edge.
    auto node = parse_create_node(p);
    if (!node) return std::unexpected(node.error());
    pattern.elements.emplace_back(std::move(*node));
  }
  return pattern;
}

// Everything between the parentheses is optional but its order is fixed: variable, labels,
// property map. `()` is valid and leaves the fields at their defaults.
ParseResult<CreateNodePattern> parse_create_node(Parser& p) {
  if (auto r = expect(p, TokenKind::LParen); !r) return std::unexpected(r.error());
  CreateNodePattern node;
  if (p.next_is(TokenKind::Identifier)) node.variable = p.advance()->text;
  if (p.next_is(TokenKind::Colon)) {
    ++p.pos;
    auto label = expect_name_or_parameter(p, "label name after ':'");
    if (!label) return std::unexpected(label.error());
    // Records which labels came from parameters by position: 0 is `label`, and k is
    // `extra_labels[k - 1]`.
    if (label->param) node.label_params.push_back(ParamLabel{0, *label->param});
    node.label = std::move(label->text);
    while (p.next_is(TokenKind::Colon)) {
      ++p.pos;
      auto extra = expect_name_or_parameter(p, "label name after ':'");
      if (!extra) return std::unexpected(extra.error());
      // The push must come before the size is read below. For `(n:A:$b)` the list has size 1 after
      // the push, so the parameter is recorded at position 1, keeping 0 for the first label.
      node.extra_labels.push_back(std::move(extra->text));
      if (extra->param) {
        node.label_params.push_back(ParamLabel{node.extra_labels.size(), *extra->param});
      }
    }
  }
  if (p.next_is(TokenKind::LBrace)) {
    auto props = parse_property_map(p, false);
    if (!props) return std::unexpected(props.error());
    node.properties = std::move(*props);
  }
  if (auto r = expect(p, TokenKind::RParen); !r) return std::unexpected(r.error());
  return node;
}

// Produces the same `Clause::Create` as `parse_create`, so later stages see one clause kind for
// both spellings. The grammar is narrower, though: labels and types must be static names, several
// labels are joined by `&`, and IS may stand in for `:`. For that reason it has its own pattern
// loop and does not call `parse_create_pattern`.
ParseResult<Clause> parse_insert(Parser& p) {
  if (auto r = expect_keyword_in(p, "INSERT", "INSERT clause"); !r) {
    return std::unexpected(r.error());
  }
  CreateClause create;
  while (true) {
    // Catches `p = (a)-[:T]->(b)` by two tokens of lookahead. Without it `parse_insert_node` would
    // merely say that it expected `(`.
    if (p.next_is(TokenKind::Identifier) && p.next_is(TokenKind::Equals, 1)) {
      return std::unexpected(
          std::string("INSERT does not allow named paths; remove the path assignment"));
    }
    CreatePattern pattern;
    auto first = parse_insert_node(p);
    if (!first) return std::unexpected(first.error());
    pattern.elements.emplace_back(std::move(*first));
    while (p.next_is(TokenKind::Dash) || p.next_is(TokenKind::LessThan)) {
      bool incoming = false;
      if (p.next_is(TokenKind::LessThan)) {
        ++p.pos;
        incoming = true;
      }
      if (auto r = expect(p, TokenKind::Dash); !r) return std::unexpected(r.error());
      if (auto r = expect(p, TokenKind::LBracket); !r) return std::unexpected(r.error());
      CreateEdgePattern edge;
      // An identifier needs no lookahead here, because the introducer check below rejects whatever
      // follows it other than `:` or IS. An IS does need it: `[IS:KNOWS]` names the variable IS,
      // while `[IS KNOWS]` has no variable and the type KNOWS.
      if (p.next_is(TokenKind::Identifier)) {
        edge.variable = p.advance()->text;
      } else if (is_usable_as_insert_variable(
                     p, {TokenKind::Colon, TokenKind::RBracket, TokenKind::LBrace},
                     {TokenKind::RBracket, TokenKind::LBrace, TokenKind::Ampersand})) {
        // The text has to be fetched while `p.pos` still points at the IS token, so the step over
        // it comes second.
        edge.variable = p.keyword_text(p.pos);
        ++p.pos;
      }
      if (!p.next_is(TokenKind::Colon) && !p.next_is(TokenKind::Is)) {
        return std::unexpected(std::string(
            "INSERT requires exactly one static relationship type introduced by ':' or IS"));
      }
      ++p.pos;
      // Reads an identifier, not a name or parameter as CREATE does, so `type_param` stays unset
      // on edges built by INSERT.
      auto type = expect_identifier(p, "static relationship type in INSERT");
      if (!type) return std::unexpected(type.error());
      edge.connection_type = std::move(*type);
      // A second type, as in `[:A|B]`, `[:A&B]` or `[:A:B]`, is caught here to name the rule; the
      // `]` check below would reject it too, but with a general message.
      if (p.next_is(TokenKind::Colon) || p.next_is(TokenKind::Ampersand) ||
          p.next_is(TokenKind::Pipe)) {
        return std::unexpected(std::string("INSERT relationships require exactly one static type"));
      }
      if (p.next_is(TokenKind::Parameter)) return std::unexpected(std::string(kInsertMapParam));
      if (p.next_is(TokenKind::LBrace)) {
        auto props = parse_property_map(p, false);
        if (!props) return std::unexpected(props.error());
        edge.properties = std::move(*props);
      }
      if (auto r = expect(p, TokenKind::RBracket); !r) return std::unexpected(r.error());
      if (auto r = expect(p, TokenKind::Dash); !r) return std::unexpected(r.error());
      // Same four cases as in `parse_create_pattern`, with messages worded for INSERT: exactly one
      // of `<` and `>` must be present.
      if (p.next_is(TokenKind::GreaterThan)) {
        ++p.pos;
        if (incoming) {
          return std::unexpected(
              std::string("INSERT relationships must have exactly one direction"));
        }
        edge.direction = PatternDirection::Outgoing;
      } else {
        if (!incoming) {
          return std::unexpected(
              std::string("INSERT relationships must be directed with -> or <-"));
        }
        edge.direction = PatternDirection::Incoming;
      }
      pattern.elements.emplace_back(std::move(edge));
      auto node = parse_insert_node(p);
      if (!node) return std::unexpected(node.error());
      pattern.elements.emplace_back(std::move(*node));
    }
    create.patterns.push_back(std::move(pattern));
    if (!p.next_is(TokenKind::Comma)) break;
    ++p.pos;
  }
  return Clause(Clause::Create{std::move(create)});
}

// The INSERT counterpart of `parse_create_node`, filling the same struct. `(n:Person&Admin)` and
// `(n IS Person&Admin)` both give the label Person and one extra label, Admin. `label_params`
// stays empty because parameters are not accepted as labels.
ParseResult<CreateNodePattern> parse_insert_node(Parser& p) {
  if (auto r = expect(p, TokenKind::LParen); !r) return std::unexpected(r.error());
  CreateNodePattern node;
  if (p.next_is(TokenKind::Identifier)) {
    node.variable = p.advance()->text;
  } else if (is_usable_as_insert_variable(
                 p, {TokenKind::RParen, TokenKind::LBrace, TokenKind::Colon},
                 {TokenKind::RParen, TokenKind::LBrace, TokenKind::Ampersand})) {
    node.variable = p.keyword_text(p.pos);
    ++p.pos;
  }
  if (p.next_is(TokenKind::Colon) || p.next_is(TokenKind::Is)) {
    ++p.pos;
    auto label = expect_identifier(p, "static label after ':' or IS in INSERT");
    if (!label) return std::unexpected(label.error());
    node.label = std::move(*label);
    while (p.next_is(TokenKind::Ampersand)) {
      ++p.pos;
      auto extra = expect_identifier(p, "static label after '&' in INSERT");
      if (!extra) return std::unexpected(extra.error());
      node.extra_labels.push_back(std::move(*extra));
    }
    // `(n:A:B)` is valid in CREATE, so the mix-up gets its own message here before the `)` check
    // can reject it.
    if (p.next_is(TokenKind::Colon)) {
      return std::unexpected(std::string(
          "INSERT requires '&' between multiple labels; ':' may introduce only the first label"));
    }
  }
  if (p.next_is(TokenKind::Parameter)) return std::unexpected(std::string(kInsertMapParam));
  if (p.next_is(TokenKind::LBrace)) {
    auto props = parse_property_map(p, false);
    if (!props) return std::unexpected(props.error());
    node.properties = std::move(*props);
  }
  if (auto r = expect(p, TokenKind::RParen); !r) return std::unexpected(r.error());
  return node;
}

// Takes a single pattern, unlike CREATE with its comma list, followed by any number of ON CREATE
// SET and ON MATCH SET parts in either order.
ParseResult<Clause> parse_merge(Parser& p) {
  if (auto r = expect(p, TokenKind::Merge); !r) return std::unexpected(r.error());
  auto pattern = parse_create_pattern(p);
  if (!pattern) return std::unexpected(pattern.error());
  MergeClause merge;
  merge.pattern = std::move(*pattern);
  while (p.next_is(TokenKind::On)) {
    ++p.pos;
    // Remembered before the cursor moves past the word, since it selects which item list is filled
    // further down.
    const bool on_match = p.next_is(TokenKind::Match);
    if (!on_match && !p.next_is(TokenKind::Create)) {
      return std::unexpected(fmt::format("Expected CREATE or MATCH after ON in MERGE, got {}",
                                         describe_token_or_end(p.peek())));
    }
    ++p.pos;
    if (auto r = expect(p, TokenKind::Set); !r) return std::unexpected(r.error());
    // Called after SET has been consumed here. A comma after an item belongs to this list, so the
    // next ON is looked for once the list has ended.
    auto items = parse_set_items(p);
    if (!items) return std::unexpected(items.error());
    (on_match ? merge.on_match : merge.on_create) = std::move(*items);
  }
  return Clause(Clause::Merge{std::move(merge)});
}

ParseResult<Clause> parse_set_clause(Parser& p) {
  if (auto r = expect(p, TokenKind::Set); !r) return std::unexpected(r.error());
  auto items = parse_set_items(p);
  if (!items) return std::unexpected(items.error());
  return Clause(Clause::Set{SetClause{std::move(*items)}});
}

// Expects the cursor after SET and is shared by `parse_set_clause` and `parse_merge`. One written
// item can give several entries: `n:A:B, n.x = 1` gives Label A, Label B and Property x, in that
// order. The list is never empty on success, because each round either adds an entry or returns an
// error.
ParseResult<std::vector<SetItem>> parse_set_items(Parser& p) {
  std::vector<SetItem> items;
  while (true) {
    const Token* t = p.peek();
    if (t == nullptr || t->kind != TokenKind::Identifier) {
      return std::unexpected(
          fmt::format("Expected variable name in SET, got {}", reserved_keyword_error_or_end(t)));
    }
    const std::string variable = t->text;
    ++p.pos;
    const Token* op = p.peek();
    // Semicolon is a filler for the end of input. No branch below tests for it and each one also
    // checks `op`, so running out of tokens after the variable falls through to the final error.
    const TokenKind k = op == nullptr ? TokenKind::Semicolon : op->kind;
    // `+=` is two tokens, Plus then Equals. It and the plain `=` below both build a Map item, told
    // apart by the last value: false for `+=`, true for `=`.
    if (op != nullptr && k == TokenKind::Plus) {
      ++p.pos;
      if (auto r = expect(p, TokenKind::Equals); !r) return std::unexpected(r.error());
      auto value = parse_additive(p);
      if (!value) return std::unexpected(value.error());
      items.emplace_back(SetItem::Map{variable, std::move(*value), false});
    } else if (op != nullptr && k == TokenKind::Equals) {
      ++p.pos;
      auto value = parse_additive(p);
      if (!value) return std::unexpected(value.error());
      items.emplace_back(SetItem::Map{variable, std::move(*value), true});
    } else if (op != nullptr && k == TokenKind::Colon) {
      // Each label in a chain becomes its own item with its own copy of the variable name, which
      // is why `variable` is copied and not moved.
      while (p.next_is(TokenKind::Colon)) {
        ++p.pos;
        auto label = expect_name_or_parameter(p, "label name after ':'");
        if (!label) return std::unexpected(label.error());
        items.emplace_back(
            SetItem::Label{variable, std::move(label->text), std::move(label->param)});
      }
    } else if (op != nullptr && k == TokenKind::Dot) {
      ++p.pos;
      auto property = expect_identifier(p, "property name after '.'");
      if (!property) return std::unexpected(property.error());
      // Holds the steps after the first property. `n.a.b[0] = 1` gives the property `a`, the path
      // Field b then Index 0, and the value 1; for `n.a = 1` the path stays empty.
      std::vector<PropertyPathSegment> path;
      while (true) {
        if (p.next_is(TokenKind::Dot)) {
          ++p.pos;
          auto field = expect_identifier(p, "property name after '.'");
          if (!field) return std::unexpected(field.error());
          path.emplace_back(PropertyPathSegment::Field{std::move(*field)});
        } else if (p.next_is(TokenKind::LBracket)) {
          ++p.pos;
          auto index = parse_additive(p);
          if (!index) return std::unexpected(index.error());
          if (auto r = expect(p, TokenKind::RBracket); !r) return std::unexpected(r.error());
          path.emplace_back(PropertyPathSegment::Index{std::move(*index)});
        } else {
          // The sole way out of the loop without an error. The `=` is consumed here, so the value
          // starts at the cursor right after the break.
          if (auto r = expect(p, TokenKind::Equals); !r) return std::unexpected(r.error());
          break;
        }
      }
      auto value = parse_additive(p);
      if (!value) return std::unexpected(value.error());
      items.emplace_back(
          SetItem::Property{variable, std::move(*property), std::move(path), std::move(*value)});
    } else {
      return std::unexpected(
          std::string("Expected '.', ':', '=', or '+=' after variable name in SET"));
    }
    // The one successful exit. After a comma the loop demands another variable, so a trailing
    // comma is an error.
    if (!p.next_is(TokenKind::Comma)) return items;
    ++p.pos;
  }
}

// Covers DELETE, DETACH DELETE and NODETACH DELETE. NODETACH is stepped over without setting
// anything, so it gives the same clause as plain DELETE.
ParseResult<Clause> parse_delete(Parser& p) {
  DeleteClause del;
  if (p.next_is(TokenKind::Detach)) {
    ++p.pos;
    del.detach = true;
  } else if (p.next_is_word("NODETACH")) {
    ++p.pos;
  }
  if (auto r = expect(p, TokenKind::Delete); !r) return std::unexpected(r.error());
  while (true) {
    const Token* t = p.peek();
    // Targets are plain variables even though they are stored as expressions. In `DELETE n.x` the
    // loop takes `n` and stops at the dot, leaving it for whoever called.
    if (t == nullptr || t->kind != TokenKind::Identifier) {
      return std::unexpected(fmt::format("Expected variable name in DELETE, got {}",
                                         reserved_keyword_error_or_end(t)));
    }
    del.expressions.emplace_back(Expression::Variable{t->text});
    ++p.pos;
    if (!p.next_is(TokenKind::Comma)) break;
    ++p.pos;
  }
  return Clause(Clause::Delete{std::move(del)});
}

// As in SET, a label chain is split up: `REMOVE n.x, n:A:B` gives three items, Property x, Label A
// and Label B.
ParseResult<Clause> parse_remove(Parser& p) {
  if (auto r = expect(p, TokenKind::Remove); !r) return std::unexpected(r.error());
  RemoveClause remove;
  while (true) {
    const Token* t = p.peek();
    if (t == nullptr || t->kind != TokenKind::Identifier) {
      return std::unexpected(fmt::format("Expected variable name in REMOVE, got {}",
                                         reserved_keyword_error_or_end(t)));
    }
    const std::string variable = t->text;
    ++p.pos;
    // Takes a single property name with no nested path, in contrast to the dotted and indexed
    // paths that `parse_set_items` accepts.
    if (p.next_is(TokenKind::Dot)) {
      ++p.pos;
      auto property = expect_identifier(p, "property name after '.' in REMOVE");
      if (!property) return std::unexpected(property.error());
      remove.items.emplace_back(RemoveItem::Property{variable, std::move(*property)});
    } else if (p.next_is(TokenKind::Colon)) {
      while (p.next_is(TokenKind::Colon)) {
        ++p.pos;
        auto label = expect_name_or_parameter(p, "label name after ':' in REMOVE");
        if (!label) return std::unexpected(label.error());
        remove.items.emplace_back(
            RemoveItem::Label{variable, std::move(label->text), std::move(label->param)});
      }
    } else {
      return std::unexpected(std::string("Expected '.' or ':' after variable name in REMOVE"));
    }
    if (!p.next_is(TokenKind::Comma)) break;
    ++p.pos;
  }
  return Clause(Clause::Remove{std::move(remove)});
}

// Reads `FOREACH (x IN list | clauses)`. The list goes through `parse_additive`, which has to stop
// at the `|` for the next check to succeed.
ParseResult<Clause> parse_foreach(Parser& p) {
  if (auto r = expect(p, TokenKind::Foreach); !r) return std::unexpected(r.error());
  if (auto r = expect(p, TokenKind::LParen); !r) return std::unexpected(r.error());
  auto variable = expect_plain_identifier(p);
  if (!variable) return std::unexpected(variable.error());
  if (auto r = expect(p, TokenKind::In); !r) return std::unexpected(r.error());
  auto list = parse_additive(p);
  if (!list) return std::unexpected(list.error());
  if (auto r = expect(p, TokenKind::Pipe); !r) return std::unexpected(r.error());
  // The body may hold another FOREACH, which comes back to this function through
  // `foreach_body_reader`. Every level of that recursion passes through `nested_clause_parse`, so
  // the body should not be read by a direct call.
  auto body = nested_clause_parse(p, [&] { return parse_foreach_body(p); });
  if (!body) return std::unexpected(body.error());
  return Clause(Clause::Foreach{std::move(*variable), std::move(*list), std::move(*body)});
}

}  // namespace tarnel::engine::cypher
