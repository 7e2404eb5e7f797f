// Schema command statements: CREATE [type] INDEX, DROP INDEX, CREATE and DROP CONSTRAINT, and the
// SHOW listings. Each is a standalone statement; the index types that are recognised but not built
// become a command of their own so that execution can answer them.

#include <fmt/format.h>

#include <optional>

#include "engine/graph/cypher/parser/clause_parser.h"
#include "engine/graph/cypher/parser/statement_parser.h"

namespace tarnel::engine::cypher {
namespace {

// Accepts null, so callers can pass a peek beyond the last token. A match does not prove that an
// index type is meant; callers also test that INDEX follows.
std::optional<IndexType> index_type_word(const Token* t) {
  if (t == nullptr || t->kind != TokenKind::Identifier) return std::nullopt;
  const std::string upper = ascii_upper(t->text);
  if (upper == "RANGE") return IndexType::Range;
  if (upper == "TEXT") return IndexType::Text;
  if (upper == "POINT") return IndexType::Point;
  if (upper == "FULLTEXT") return IndexType::Fulltext;
  if (upper == "VECTOR") return IndexType::Vector;
  if (upper == "LOOKUP") return IndexType::Lookup;
  return std::nullopt;
}

// Compares without regard to ASCII case and takes identifier tokens only, so a word that the lexer
// gives its own token kind never matches. Null gives false.
bool is_word_in(const Token* t, std::initializer_list<std::string_view> words) {
  if (t == nullptr || t->kind != TokenKind::Identifier) return false;
  for (const auto w : words) {
    if (equals_ignore_ascii_case(t->text, w)) return true;
  }
  return false;
}

// What a FOR pattern binds: the target and its variable.
struct ForPattern {
  // Carries its own copy of the variable, next to the label or relationship type.
  SchemaTarget target;
  // Empty for patterns such as (:Label). Property references are then accepted with whatever
  // variable they use.
  std::optional<std::string> variable;
};

// The name is optional, so the words that can follow it must be recognised first. In CREATE INDEX
// FOR (n:Label), FOR is not taken as the name: the result is empty and FOR stays unread for
// parse_for_pattern.
ParseResult<std::optional<std::string>> parse_object_name(Parser& p, std::string_view what) {
  const Token* t = p.peek();
  if (t == nullptr || t->kind != TokenKind::Identifier ||
      is_word_in(t, {"ON", "IF", "OPTIONS", "FOR"})) {
    return std::optional<std::string>();
  }
  auto name = expect_identifier(p, what);
  if (!name) return std::unexpected(name.error());
  return std::optional<std::string>(std::move(*name));
}

// Once IF is read, NOT and EXISTS are required, and anything else is an error. A false result
// means that there was no IF and nothing was consumed.
ParseResult<bool> parse_if_not_exists(Parser& p) {
  if (!p.next_is_word("IF")) return false;
  ++p.pos;
  if (auto r = expect(p, TokenKind::Not); !r) return std::unexpected(r.error());
  if (auto r = expect(p, TokenKind::Exists); !r) return std::unexpected(r.error());
  return true;
}

// Consumes both words or neither. An IF without EXISTS stays in place, and the check_statement_end
// call that follows in parse_drop reports it.
bool parse_if_exists(Parser& p) {
  if (!p.next_is_word("IF") || !p.next_is(TokenKind::Exists, 1)) return false;
  p.pos += 2;
  return true;
}

// Reports only whether a block was present; its contents are skipped and not passed on.
ParseResult<bool> parse_options(Parser& p) {
  if (!p.next_is_word("OPTIONS")) return false;
  ++p.pos;
  if (auto r = expect(p, TokenKind::LBrace); !r) return std::unexpected(r.error());
  // Counts braces so that a nested map does not end the block early: for { a: { b: 1 } } the depth
  // goes 1, 2, 1, 0.
  std::size_t depth = 1;
  while (depth > 0) {
    const Token* t = p.advance();
    // Running out of tokens before the depth returns to 0 must stop the loop here, with an error.
    if (t == nullptr) return std::unexpected(std::string("unterminated OPTIONS { ... } block"));
    if (t->kind == TokenKind::LBrace) ++depth;
    if (t->kind == TokenKind::RBrace) --depth;
  }
  return true;
}

// Reads either a node pattern, (n:Label), or a relationship pattern, ()-[r:TYPE]-(). Exactly one
// label or type is required and the variable is optional in both.
ParseResult<ForPattern> parse_for_pattern(Parser& p) {
  if (auto r = expect_keyword_in(p, "FOR", "index or constraint pattern"); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = expect(p, TokenKind::LParen); !r) return std::unexpected(r.error());
  ForPattern out;
  // An empty first node is what tells a relationship pattern from a node pattern, which has at
  // least a colon and a label before the closing parenthesis.
  if (p.next_is(TokenKind::RParen)) {
    ++p.pos;
    // The arrowheads here and after the bracket are optional and leave no trace in the result, so
    // ()-[r:T]->() and ()-[r:T]-() give the same target.
    if (p.next_is(TokenKind::LessThan)) ++p.pos;
    if (auto r = expect(p, TokenKind::Dash); !r) return std::unexpected(r.error());
    if (auto r = expect(p, TokenKind::LBracket); !r) return std::unexpected(r.error());
    // Anything but a colon must be the variable, so [:TYPE] leaves it empty.
    if (!p.next_is(TokenKind::Colon)) {
      auto var = expect_identifier(p, "relationship variable");
      if (!var) return std::unexpected(var.error());
      out.variable = std::move(*var);
    }
    if (auto r = expect(p, TokenKind::Colon); !r) return std::unexpected(r.error());
    auto type = expect_identifier(p, "relationship type after ':'");
    if (!type) return std::unexpected(type.error());
    if (auto r = expect(p, TokenKind::RBracket); !r) return std::unexpected(r.error());
    if (auto r = expect(p, TokenKind::Dash); !r) return std::unexpected(r.error());
    if (p.next_is(TokenKind::GreaterThan)) ++p.pos;
    if (auto r = expect(p, TokenKind::LParen); !r) return std::unexpected(r.error());
    if (auto r = expect(p, TokenKind::RParen); !r) return std::unexpected(r.error());
    // The variable is copied, not moved, because out.variable is still needed to check the
    // property references that follow.
    out.target.kind = SchemaTarget::Relationship{out.variable, std::move(*type)};
    return out;
  }
  // From here on the pattern is a node pattern; its opening parenthesis has already been consumed.
  if (!p.next_is(TokenKind::Colon)) {
    auto var = expect_identifier(p, "index variable");
    if (!var) return std::unexpected(var.error());
    out.variable = std::move(*var);
  }
  if (auto r = expect(p, TokenKind::Colon); !r) return std::unexpected(r.error());
  auto label = expect_identifier(p, "node label after ':'");
  if (!label) return std::unexpected(label.error());
  if (auto r = expect(p, TokenKind::RParen); !r) return std::unexpected(r.error());
  out.target.kind = SchemaTarget::Node{out.variable, std::move(*label)};
  return out;
}

// One n.prop reference, checked against the FOR pattern's variable.
ParseResult<std::string> parse_property_reference(Parser& p, const ForPattern& pattern,
                                                  std::string_view what) {
  auto var = expect_identifier(p, what);
  if (!var) return std::unexpected(var.error());
  if (auto r = expect(p, TokenKind::Dot); !r) return std::unexpected(r.error());
  auto prop = expect_identifier(p, "property name after '.'");
  if (!prop) return std::unexpected(prop.error());
  // After FOR (n:Person), n.age passes and m.age fails. The test waits until the property is read
  // so that the message can quote the whole reference.
  if (pattern.variable && *pattern.variable != *var) {
    return std::unexpected(fmt::format(
        "property reference '{}.{}' does not use the variable '{}' bound by the FOR pattern", *var,
        *prop, *pattern.variable));
  }
  // Only the property name is returned, since the variable has no use after the check.
  return std::move(*prop);
}

// Needs at least one reference, and another after each comma, so ON () and a trailing comma both
// fail. Order and repeats are kept as written.
ParseResult<std::vector<std::string>> parse_on_list(Parser& p, const ForPattern& pattern) {
  if (auto r = expect(p, TokenKind::On); !r) return std::unexpected(r.error());
  if (auto r = expect(p, TokenKind::LParen); !r) return std::unexpected(r.error());
  std::vector<std::string> props;
  while (true) {
    auto prop = parse_property_reference(p, pattern, "property reference like n.prop in ON (...)");
    if (!prop) return std::unexpected(prop.error());
    props.push_back(std::move(*prop));
    if (!p.next_is(TokenKind::Comma)) break;
    ++p.pos;
  }
  if (auto r = expect(p, TokenKind::RParen); !r) return std::unexpected(r.error());
  return props;
}

// Allows one optional semicolon and then requires the end of the tokens. The statement text is
// used only in the message.
ParseStatus check_statement_end(Parser& p, std::string_view statement) {
  if (p.next_is(TokenKind::Semicolon)) ++p.pos;
  if (const Token* t = p.peek()) {
    return std::unexpected(fmt::format(
        "unexpected token after {} statement: {} \u2014 schema commands are standalone statements "
        "and cannot be combined with other clauses",
        statement, optional_token_debug(t)));
  }
  return {};
}

// Expects the position at CREATE of a statement that is_create_schema_command has accepted; CREATE
// and INDEX are skipped without being tested again.
ParseResult<SchemaCommand> parse_create_index(Parser& p) {
  ++p.pos;  // CREATE
  IndexType type = IndexType::Unspecified;
  // The type word counts only directly before INDEX. CREATE RANGE INDEX i gives the type Range and
  // the name i, and CREATE INDEX i leaves the type Unspecified.
  if (const auto word = index_type_word(p.peek()); word && p.next_is_word("INDEX", 1)) {
    type = *word;
    ++p.pos;
  }
  ++p.pos;  // INDEX
  auto name = parse_object_name(p, "index or constraint name");
  if (!name) return std::unexpected(name.error());
  auto if_not_exists = parse_if_not_exists(p);
  if (!if_not_exists) return std::unexpected(if_not_exists.error());
  // Range and untyped indexes go on to full parsing. For the other types the rest is skipped up to
  // a semicolon or the end, so its syntax is not checked, and the command carries just the type
  // and the optional name.
  if (type != IndexType::Unspecified && type != IndexType::Range) {
    while (const Token* t = p.advance()) {
      if (t->kind == TokenKind::Semicolon) break;
    }
    return SchemaCommand(SchemaCommand::UnsupportedIndexType{type, std::move(*name)});
  }
  // The pattern must be read before the ON list, which is checked against its variable.
  auto pattern = parse_for_pattern(p);
  if (!pattern) return std::unexpected(pattern.error());
  auto props = parse_on_list(p, *pattern);
  if (!props) return std::unexpected(props.error());
  auto options = parse_options(p);
  if (!options) return std::unexpected(options.error());
  if (auto r = check_statement_end(p, type == IndexType::Range ? "RANGE" : "INDEX"); !r) {
    return std::unexpected(r.error());
  }
  // The type is stored as written, so execution can still tell an untyped index from one declared
  // RANGE.
  CreateIndex index{std::move(*name),  type,    *if_not_exists, std::move(pattern->target),
                    std::move(*props), *options};
  return SchemaCommand(SchemaCommand::CreateIndex{std::move(index)});
}

ParseResult<std::string> parse_drop_index_name(Parser& p) {
  auto name = expect_identifier(p, "index name after DROP INDEX");
  if (!name) return std::unexpected(name.error());
  std::string text = std::move(*name);
  if (!p.next_is(TokenKind::Dot)) return text;
  ++p.pos;
  text += '.';
  // Without a parenthesis, exactly one property follows the dot.
  if (!p.next_is(TokenKind::LParen)) {
    auto prop = expect_identifier(p, "property name in an index name");
    if (!prop) return std::unexpected(prop.error());
    return text + *prop;
  }
  ++p.pos;
  text += '(';
  // Requires at least one property, so Person.() fails.
  while (true) {
    auto prop = expect_identifier(p, "property name in a composite index name");
    if (!prop) return std::unexpected(prop.error());
    text += *prop;
    if (!p.next_is(TokenKind::Comma)) break;
    ++p.pos;
    text += ',';
  }
  if (auto r = expect(p, TokenKind::RParen); !r) return std::unexpected(r.error());
  return text + ")";
}

// Expects the position at DROP. Constraints are dropped by name only, indexes by name or by the
// pattern and properties that describe them.
ParseResult<SchemaCommand> parse_drop(Parser& p) {
  ++p.pos;  // DROP
  if (p.next_is_word("CONSTRAINT")) {
    ++p.pos;
    auto name = expect_identifier(p, "constraint name after DROP CONSTRAINT");
    if (!name) return std::unexpected(name.error());
    const bool if_exists = parse_if_exists(p);
    if (auto r = check_statement_end(p, "DROP CONSTRAINT"); !r) return std::unexpected(r.error());
    return SchemaCommand(
        SchemaCommand::Constraint{ConstraintCommand{ConstraintCommand::Drop{*name, if_exists}}});
  }
  if (auto r = expect_keyword_in(p, "INDEX", "DROP INDEX"); !r) return std::unexpected(r.error());
  // Tested before the two accepted forms so that the old syntax gets a message with its
  // replacement instead of a general one about a missing name.
  if (p.next_is(TokenKind::On)) {
    return std::unexpected(std::string(
        "DROP INDEX ON :Label(property) is Neo4j 3.x syntax and was removed in Neo4j 4.0; use "
        "`DROP INDEX <name>` or Tarnel's descriptor form `DROP INDEX FOR (n:Label) ON "
        "(n.property)`"));
  }
  IndexSelector selector;
  // FOR always starts a descriptor here, so it is not read as an index name.
  if (p.next_is_word("FOR")) {
    auto pattern = parse_for_pattern(p);
    if (!pattern) return std::unexpected(pattern.error());
    auto props = parse_on_list(p, *pattern);
    if (!props) return std::unexpected(props.error());
    selector.kind = IndexSelector::Descriptor{std::move(pattern->target), std::move(*props)};
  } else {
    auto name = parse_drop_index_name(p);
    if (!name) return std::unexpected(name.error());
    selector.kind = IndexSelector::Name{std::move(*name)};
  }
  // IF EXISTS comes after the name or descriptor, at the very end of the statement, for both
  // forms.
  const bool if_exists = parse_if_exists(p);
  if (auto r = check_statement_end(p, "DROP INDEX"); !r) return std::unexpected(r.error());
  return SchemaCommand(SchemaCommand::DropIndex{DropIndex{std::move(selector), if_exists}});
}

// Joins the tokens of a property type with single spaces: LIST<STRING NOT NULL> becomes LIST <
// STRING NOT NULL >. NOT and NULL are written in capitals, while identifiers keep the spelling of
// the query.
ParseResult<std::string> parse_type_words(Parser& p) {
  std::string text;
  while (const Token* t = p.peek()) {
    std::string word;
    switch (t->kind) {
      case TokenKind::Not:
        word = "NOT";
        break;
      case TokenKind::Null:
        word = "NULL";
        break;
      case TokenKind::GreaterThan:
        word = ">";
        break;
      case TokenKind::LessThan:
        word = "<";
        break;
      case TokenKind::Identifier:
        word = t->text;
        break;
      default:
        break;
    }
    // The first token of a kind not listed above ends the type and stays unread for the caller.
    if (word.empty() && t->kind != TokenKind::Identifier) break;
    if (!text.empty()) text += ' ';
    text += word;
    ++p.pos;
  }
  if (text.empty()) {
    return std::unexpected(
        std::string("expected a property type after IS :: in CREATE CONSTRAINT"));
  }
  return text;
}

// Reads what follows IS, which the caller has already consumed. The pattern is needed only to
// check a NODE or RELATIONSHIP word against what FOR bound.
ParseResult<ConstraintRequirement> parse_requirement(Parser& p, const ForPattern& pattern) {
  if (p.next_is(TokenKind::Not)) {
    ++p.pos;
    if (auto r = expect(p, TokenKind::Null); !r) return std::unexpected(r.error());
    return ConstraintRequirement{ConstraintRequirement::NotNull{}};
  }
  // The double colon arrives as two Colon tokens, hence a step of two, against one for the word
  // TYPED.
  if ((p.next_is(TokenKind::Colon) && p.next_is(TokenKind::Colon, 1)) || p.next_is_word("TYPED")) {
    p.pos += p.next_is_word("TYPED") ? 1 : 2;
    auto words = parse_type_words(p);
    if (!words) return std::unexpected(words.error());
    return ConstraintRequirement{ConstraintRequirement::PropertyType{std::move(*words)}};
  }
  std::optional<std::string> entity;
  // The entity word is optional and is put in capitals so that it can be compared with the
  // literals below.
  if (p.next_is_word("NODE") || p.next_is_word("RELATIONSHIP")) {
    entity = ascii_upper(p.advance()->text);
  }
  const bool unique = p.next_is_word("UNIQUE");
  if (!unique && !p.next_is_word("KEY")) {
    return std::unexpected(fmt::format(
        "expected UNIQUE, NOT NULL, NODE KEY, or a property type after IS in CREATE CONSTRAINT, "
        "found {}",
        optional_token_debug(p.peek())));
  }
  ++p.pos;
  const std::string_view requirement = unique ? "UNIQUE" : "KEY";
  // parse_for_pattern sets either a node or a relationship target, so a null here means a
  // relationship.
  const auto* node = std::get_if<SchemaTarget::Node>(&pattern.target.kind);
  const std::string_view matching = node != nullptr ? "NODE" : "RELATIONSHIP";
  // IS NODE KEY after FOR ()-[r:KNOWS]-() fails because the matching word is RELATIONSHIP. Plain
  // IS KEY fits either pattern.
  if (entity && *entity != matching) {
    // Dereferenced in the message only when node is null, which is when the target is a
    // relationship.
    const auto* rel = std::get_if<SchemaTarget::Relationship>(&pattern.target.kind);
    return std::unexpected(fmt::format(
        "IS {} {} does not match the FOR pattern: it is {}, targeting '{}'. Write IS {} {} (or "
        "plain IS {}) for it, or change the pattern.",
        *entity, requirement,
        node != nullptr ? "a node pattern, FOR (n:Label)"
                        : "a relationship pattern, FOR ()-[r:TYPE]-()",
        node != nullptr ? node->label : rel->rel_type, matching, requirement, requirement));
  }
  // The entity word is not stored; the constraint's target already says which kind it applies to.
  if (unique) return ConstraintRequirement{ConstraintRequirement::Unique{}};
  return ConstraintRequirement{ConstraintRequirement::Key{}};
}

// Expects CREATE and CONSTRAINT at the position and skips both untested. Unlike an index, the
// properties come after REQUIRE or ASSERT, and the requirement after IS.
ParseResult<SchemaCommand> parse_create_constraint(Parser& p) {
  p.pos += 2;  // CREATE CONSTRAINT
  CreateConstraint constraint;
  auto name = parse_object_name(p, "index or constraint name");
  if (!name) return std::unexpected(name.error());
  constraint.name = std::move(*name);
  auto if_not_exists = parse_if_not_exists(p);
  if (!if_not_exists) return std::unexpected(if_not_exists.error());
  constraint.if_not_exists = *if_not_exists;
  auto pattern = parse_for_pattern(p);
  if (!pattern) return std::unexpected(pattern.error());
  // The two words are interchangeable: everything after them is parsed the same way.
  if (!p.next_is_word("REQUIRE") && !p.next_is_word("ASSERT")) {
    return std::unexpected(
        fmt::format("expected REQUIRE (Neo4j 5) or ASSERT (Neo4j 4) in CREATE CONSTRAINT, found {}",
                    optional_token_debug(p.peek())));
  }
  ++p.pos;
  constexpr std::string_view kReference = "property reference like n.prop after REQUIRE";
  // Parentheses are needed only for several properties. REQUIRE (n.a, n.b) stores a, b in that
  // order, and REQUIRE n.a and REQUIRE (n.a) both store a.
  if (p.next_is(TokenKind::LParen)) {
    ++p.pos;
    while (true) {
      auto prop = parse_property_reference(p, *pattern, kReference);
      if (!prop) return std::unexpected(prop.error());
      constraint.properties.push_back(std::move(*prop));
      if (!p.next_is(TokenKind::Comma)) break;
      ++p.pos;
    }
    if (auto r = expect(p, TokenKind::RParen); !r) return std::unexpected(r.error());
  } else {
    auto prop = parse_property_reference(p, *pattern, kReference);
    if (!prop) return std::unexpected(prop.error());
    constraint.properties.push_back(std::move(*prop));
  }
  if (auto r = expect(p, TokenKind::Is); !r) return std::unexpected(r.error());
  auto requirement = parse_requirement(p, *pattern);
  if (!requirement) return std::unexpected(requirement.error());
  constraint.requirement = std::move(*requirement);
  // Moved only now, because parse_property_reference and parse_requirement read the pattern above.
  constraint.target = std::move(pattern->target);
  if (auto r = check_statement_end(p, "CREATE CONSTRAINT"); !r) return std::unexpected(r.error());
  return SchemaCommand(SchemaCommand::Constraint{
      ConstraintCommand{ConstraintCommand::Create{std::move(constraint)}}});
}

// The object word must be present, as is_schema_command_start requires: it is dereferenced further
// down without a null test.
ParseResult<SchemaCommand> parse_show(Parser& p) {
  ++p.pos;  // SHOW
  // ALL is accepted before any of the listings and changes nothing in the command.
  if (p.next_is(TokenKind::All)) ++p.pos;
  const Token* word = p.peek();
  if (is_word_in(word, {"ONTOLOGY", "FUNCTION", "FUNCTIONS", "PROCEDURE", "PROCEDURES"})) {
    const std::string upper = ascii_upper(word->text);
    // Singular and plural forms share one spelling, used for messages and for choosing the
    // command. The list tested above leaves only the procedure words for the last case.
    const std::string_view canonical = upper == "ONTOLOGY"             ? "ONTOLOGY"
                                       : upper.starts_with("FUNCTION") ? "FUNCTIONS"
                                                                       : "PROCEDURES";
    ++p.pos;
    // Stays empty when there is no YIELD.
    std::vector<YieldItem> items;
    if (p.next_is(TokenKind::Yield)) {
      ++p.pos;
      auto yields = parse_yield_items(p);
      if (!yields) return std::unexpected(yields.error());
      items = std::move(*yields);
    }
    // A YIELD list must be the end of the statement, apart from a semicolon, so a WHERE after it
    // is refused here.
    if (p.peek() != nullptr && !p.next_is(TokenKind::Semicolon)) {
      return std::unexpected(fmt::format(
          "SHOW {} supports at most a YIELD projection; WHERE and other modifiers are not "
          "supported",
          canonical));
    }
    if (p.next_is(TokenKind::Semicolon)) ++p.pos;
    if (canonical == "ONTOLOGY") {
      // YIELD is parsed for ONTOLOGY too, so that it can be refused with a message naming the
      // alternative.
      if (!items.empty()) {
        return std::unexpected(std::string(
            "SHOW ONTOLOGY does not support YIELD; project with RETURN over CALL ontology_audit() "
            "instead"));
      }
      return SchemaCommand(SchemaCommand::ShowOntology{});
    }
    if (canonical == "FUNCTIONS")
      return SchemaCommand(SchemaCommand::ShowFunctions{std::move(items)});
    return SchemaCommand(SchemaCommand::ShowProcedures{std::move(items)});
  }
  const std::string upper = ascii_upper(word->text);
  ++p.pos;
  // Whatever is not an index word is treated as constraints. That holds because
  // is_schema_command_start admits only the index and constraint words besides the listings
  // handled above.
  const bool indexes = upper == "INDEX" || upper == "INDEXES";
  // Neither of these listings takes a modifier; the message offers the matching CALL with the
  // columns it can yield.
  if (p.peek() != nullptr && !p.next_is(TokenKind::Semicolon)) {
    return std::unexpected(fmt::format(
        "SHOW {} does not support YIELD / WHERE / BRIEF / VERBOSE modifiers; use `CALL {} YIELD "
        "{}` for filtering and projection",
        upper, indexes ? "db.indexes()" : "db.constraints()",
        indexes ? "name, type, entityType, labelsOrTypes, properties, state, stale, delta"
                : "name, type, entityType, labelsOrTypes, properties"));
  }
  if (p.next_is(TokenKind::Semicolon)) ++p.pos;
  if (indexes) return SchemaCommand(SchemaCommand::ShowIndexes{});
  return SchemaCommand(SchemaCommand::Constraint{ConstraintCommand{ConstraintCommand::Show{}}});
}

}  // namespace

// Only looks ahead and leaves the position alone, so a CREATE (n) clause is still intact for other
// parsing. In CREATE TEXT INDEX the type is at offset 1 and INDEX at offset 2.
bool is_create_schema_command(const Parser& p) {
  if (!p.next_is(TokenKind::Create)) return false;
  if (p.next_is_word("CONSTRAINT", 1) || p.next_is_word("INDEX", 1)) return true;
  return index_type_word(p.peek(1)).has_value() && p.next_is_word("INDEX", 2);
}

// Decides by lookahead whether the statement goes to parse_schema_command. It checks just the
// leading words; errors further on are reported by the parsing functions.
bool is_schema_command_start(const Parser& p) {
  if (is_create_schema_command(p)) return true;
  const bool show = p.next_is_word("SHOW");
  if (!show && !p.next_is_word("DROP")) return false;
  // An ALL moves the object word one place: it is at offset 1 in SHOW INDEXES and at offset 2 in
  // SHOW ALL INDEXES.
  const std::size_t k = p.next_is(TokenKind::All, 1) ? 2 : 1;
  const Token* object = p.peek(k);
  if (is_word_in(object, {"INDEX", "INDEXES", "CONSTRAINT", "CONSTRAINTS"})) return true;
  // These words can only be listed, so DROP FUNCTION is not taken as a schema command.
  return show &&
         is_word_in(object, {"ONTOLOGY", "FUNCTION", "FUNCTIONS", "PROCEDURE", "PROCEDURES"});
}

// Call only after is_schema_command_start has returned true: whatever is neither CREATE nor DROP
// is parsed as SHOW, and a CREATE without CONSTRAINT as an index.
ParseResult<SchemaCommand> parse_schema_command(Parser& p) {
  if (p.next_is(TokenKind::Create)) {
    if (p.next_is_word("CONSTRAINT", 1)) return parse_create_constraint(p);
    return parse_create_index(p);
  }
  if (p.next_is_word("DROP")) return parse_drop(p);
  return parse_show(p);
}

}  // namespace tarnel::engine::cypher
