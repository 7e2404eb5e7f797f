/*
 * Parses the forms of CALL and checks the bodies of CALL subqueries. One token after CALL picks
 * the path: `{` opens a body, `(` opens a scope list that a body must follow, and anything else is
 * read as a procedure name. Either subquery path ends in parse_subquery_body, which settles what
 * the body imports and then runs check_call_subquery on the two together. Failures travel back as
 * messages in ParseResult or ParseStatus, and the token position is not restored on the way.
 */
#include <fmt/format.h>

#include <algorithm>

#include "engine/graph/cypher/parser/clause_parser.h"
#include "engine/graph/cypher/parser/return_columns.h"

namespace tarnel::engine::cypher {
namespace {

// The error text in check_call_subquery_body names these same six kinds, so the two must be kept
// in step.
bool is_write_clause(const Clause& c) {
  return c.is<Clause::Create>() || c.is<Clause::Set>() || c.is<Clause::Delete>() ||
         c.is<Clause::Remove>() || c.is<Clause::Merge>() || c.is<Clause::Foreach>();
}

// The caller has already seen the `(`, so it is skipped unchecked. `()` imports nothing, `(*)`
// imports everything, and a list of names imports just those; the closing `)` is consumed in each
// case.
ParseResult<SubqueryImport> parse_scope_list(Parser& p) {
  ++p.pos;  // '('
  if (p.next_is(TokenKind::RParen)) {
    ++p.pos;
    return SubqueryImport(SubqueryImport::Empty{});
  }
  if (p.next_is(TokenKind::Star)) {
    ++p.pos;
    if (!p.next_is(TokenKind::RParen)) {
      return std::unexpected(std::string(
          "CALL scope `(*)` must contain only `*` (aliases and expressions are not allowed)"));
    }
    ++p.pos;
    return SubqueryImport(SubqueryImport::All{});
  }
  constexpr std::string_view kOnlyNames =
      "CALL scope may only list plain variables (no aliases or expressions), got {}";
  std::vector<std::string> names;
  // Each pass takes one name and then a comma or the closing `)`. After a comma a name is
  // required, so `(a,)` fails on the `)`.
  while (true) {
    const Token* t = p.peek();
    if (t == nullptr || t->kind != TokenKind::Identifier) {
      return std::unexpected(
          fmt::format(fmt::runtime(kOnlyNames),
                      t == nullptr ? std::string("end of input") : reserved_keyword_error(*t)));
    }
    // Names are compared by their exact text, so `(a, b, a)` is refused at the third name.
    if (std::find(names.begin(), names.end(), t->text) != names.end()) {
      return std::unexpected(fmt::format("CALL scope lists variable `{}` more than once", t->text));
    }
    names.push_back(t->text);
    ++p.pos;
    if (p.next_is(TokenKind::Comma)) {
      ++p.pos;
      continue;
    }
    if (p.next_is(TokenKind::RParen)) {
      ++p.pos;
      return SubqueryImport(SubqueryImport::Named{std::move(names)});
    }
    // `(a AS b)` and `(a.x)` end here: the name `a` was accepted, but what follows is neither a
    // comma nor `)`.
    return std::unexpected(fmt::format(fmt::runtime(kOnlyNames), describe_token_or_end(p.peek())));
  }
}

// The import names of every arm of a Legacy body: each arm that begins with WITH.
ParseStatus collect_union_imports(const std::vector<Clause>& clauses,
                                  std::vector<std::string>& names) {
  const std::vector<Clause>* arm = &clauses;
  // A Union clause holds the query after it as a clause list of its own, so A UNION B UNION C is
  // walked as a chain: A, then the list inside its Union, and so on until an arm has no Union.
  while (arm != nullptr) {
    if (!arm->empty()) {
      if (const auto* w = arm->front().as<Clause::With>()) {
        auto arm_names = check_call_subquery_import(w->clause);
        if (!arm_names) return std::unexpected(arm_names.error());
        for (auto& n : *arm_names) {
          // Merges the arms in order of first appearance. WITH a, b in one arm and WITH b, c in
          // the next give a, b, c.
          if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
        }
      }
    }
    const std::vector<Clause>* next = nullptr;
    for (const auto& c : *arm) {
      if (const auto* u = c.as<Clause::Union>()) {
        next = &u->clause.query->clauses;
        break;
      }
    }
    arm = next;
  }
  return {};
}

// `scope` holds the parsed scope list, or nothing when CALL was followed directly by `{`. In the
// second case the imports are read from a leading WITH in the body.
ParseResult<Clause> parse_subquery_body(Parser& p, std::optional<SubqueryImport> scope) {
  if (auto r = expect(p, TokenKind::LBrace); !r) return std::unexpected(r.error());
  auto seq = nested_clause_parse(p, [&] { return parse_clause(p, true); });
  if (!seq) return std::unexpected(seq.error());
  if (!p.next_is(TokenKind::RBrace)) {
    return std::unexpected(std::string("Expected `}` to close CALL { } subquery"));
  }
  ++p.pos;
  if (seq->output_format == OutputFormat::Csv) {
    return std::unexpected(std::string("FORMAT is not allowed inside a CALL { } subquery body"));
  }
  std::vector<Clause> body = std::move(seq->clauses);
  if (body.empty()) {
    return std::unexpected(std::string("CALL { } subquery body must contain at least one clause"));
  }
  SubqueryImport import;
  // With a scope list given, a leading WITH in the body is an ordinary clause: it is neither read
  // for imports nor removed, so it may alias and compute.
  if (scope) {
    import = std::move(*scope);
  } else {
    std::vector<std::string> names;
    const bool has_union = std::any_of(body.begin(), body.end(),
                                       [](const Clause& c) { return c.is<Clause::Union>(); });
    if (has_union) {
      // Here the importing WITHs stay in their arms and just their names are gathered, unlike the
      // single-arm case below, which removes its WITH.
      if (auto r = collect_union_imports(body, names); !r) return std::unexpected(r.error());
    } else if (const auto* w = body.front().as<Clause::With>()) {
      // Without a scope list a leading WITH is taken as the import, so CALL { WITH 1 AS x RETURN x
      // } is an error.
      auto with_names = check_call_subquery_import(w->clause);
      if (!with_names) return std::unexpected(with_names.error());
      names = std::move(*with_names);
      if (!names.empty()) {
        // The import now carries these names, so the WITH is removed and the body starts at the
        // clause after it. CALL { WITH n } has nothing left and is refused.
        body.erase(body.begin());
        if (body.empty()) {
          return std::unexpected(std::string(
              "CALL { } subquery body must contain at least one clause after the importing WITH"));
        }
      }
    }
    import = SubqueryImport::Legacy{std::move(names)};
  }
  // Runs after the importing WITH is gone, so it sees the body that is stored, and before `body`
  // and `import` are moved from.
  if (auto r = check_call_subquery(body, import); !r) return std::unexpected(r.error());
  CypherQuery q;
  q.clauses = std::move(body);
  return Clause(Clause::CallSubquery{std::move(import), box_query(std::move(q))});
}

// Reads a name that may be dotted, then parentheses holding nothing or one map, then an optional
// YIELD.
ParseResult<Clause> parse_procedure_call(Parser& p) {
  const Token* t = p.peek();
  if (t == nullptr || t->kind != TokenKind::Identifier) {
    return std::unexpected(
        fmt::format("Expected procedure name after CALL (e.g. `pagerank`, `db.labels`), got {}",
                    describe_token_or_end(t)));
  }
  std::string name = t->text;
  ++p.pos;
  while (p.next_is(TokenKind::Dot)) {
    ++p.pos;
    const Token* seg = p.peek();
    if (seg != nullptr && seg->kind == TokenKind::Identifier) {
      name += "." + seg->text;
    } else if (seg != nullptr && seg->kind == TokenKind::Delete) {
      // `delete` arrives as a keyword token rather than an identifier, so it is accepted by kind
      // and added in lower case however it was typed.
      name += ".delete";
    } else {
      return std::unexpected(fmt::format("Expected identifier after `.` in procedure name, got {}",
                                         describe_token_or_end(seg)));
    }
    ++p.pos;
  }
  if (auto r = expect(p, TokenKind::LParen); !r) return std::unexpected(r.error());
  CallClause call;
  call.procedure_name = name;
  if (p.next_is(TokenKind::LBrace)) {
    auto params = parse_property_map(p, true);
    if (!params) return std::unexpected(params.error());
    call.parameters = std::move(*params);
  } else if (!p.next_is(TokenKind::RParen)) {
    // Positional arguments are refused: CALL pagerank(0.85) gets this message. The doubled braces
    // are fmt's escape for single ones.
    return std::unexpected(fmt::format(
        "CALL parameters must use map syntax: CALL {}({{key: value, ...}}). Example: CALL "
        "{}({{damping_factor: 0.85}})",
        name, name));
  }
  if (auto r = expect(p, TokenKind::RParen); !r) return std::unexpected(r.error());
  if (p.next_is(TokenKind::Yield)) {
    ++p.pos;
    auto items = parse_yield_items(p);
    if (!items) return std::unexpected(items.error());
    call.yield_items = std::move(*items);
  }
  return Clause(Clause::Call{std::move(call)});
}

}  // namespace

// Expects the position to be on the CALL keyword, which is skipped without a check.
ParseResult<Clause> parse_call(Parser& p) {
  ++p.pos;  // CALL
  if (p.next_is(TokenKind::LBrace)) return parse_subquery_body(p, std::nullopt);
  if (p.next_is(TokenKind::LParen)) {
    auto scope = parse_scope_list(p);
    if (!scope) return std::unexpected(scope.error());
    return parse_subquery_body(p, std::move(*scope));
  }
  return parse_procedure_call(p);
}

// Gives the names in written order. Any alias is refused, even WITH n AS n, and so is `*`, since
// neither counts as a bare variable.
ParseResult<std::vector<std::string>> check_call_subquery_import(const WithClause& with) {
  bool plain = !with.distinct && !with.where_clause;
  std::vector<std::string> names;
  for (const auto& item : with.items) {
    const auto* var = item.expression.as<Expression::Variable>();
    if (item.alias || var == nullptr) {
      plain = false;
      break;
    }
    names.push_back(var->name);
  }
  // The loop may have stopped partway, so `names` is complete only when `plain` still holds.
  if (!plain) {
    return std::unexpected(std::string(
        "the importing WITH of a CALL { } subquery may only list plain variables (no aliasing, "
        "projection, aggregation, DISTINCT, or WHERE)"));
  }
  return names;
}

// Checks each UNION arm on its own, so an error in the last arm is found even when the first is
// correct.
ParseStatus check_call_subquery_body(const std::vector<Clause>& clauses) {
  const std::vector<Clause>* arm = &clauses;
  while (arm != nullptr) {
    // `u` is the end of this arm: the index of its Union, or the list size when there is none. The
    // loops below stay under it.
    std::size_t u = arm->size();
    for (std::size_t i = 0; i < arm->size(); ++i) {
      if ((*arm)[i].is<Clause::Union>()) {
        u = i;
        break;
      }
    }
    for (std::size_t i = 0; i < u; ++i) {
      if (is_write_clause((*arm)[i])) {
        return std::unexpected(std::string(
            "write clauses (CREATE / SET / DELETE / REMOVE / MERGE / FOREACH) inside a CALL { } "
            "subquery are not supported in this version"));
      }
    }
    std::size_t ret = u;
    for (std::size_t i = 0; i < u; ++i) {
      if ((*arm)[i].is<Clause::Return>()) {
        ret = i;
        break;
      }
    }
    // `ret` equal to `u` means the arm has no RETURN, which also covers an empty arm. For MATCH,
    // RETURN, LIMIT, `u` is 3 and `ret` is 1, and the LIMIT at 2 is allowed; a MATCH in that place
    // would fail the arm.
    bool ends_with_return = ret < u;
    for (std::size_t i = ret + 1; ends_with_return && i < u; ++i) {
      const Clause& c = (*arm)[i];
      if (!c.is<Clause::OrderBy>() && !c.is<Clause::Skip>() && !c.is<Clause::Limit>()) {
        ends_with_return = false;
      }
    }
    if (!ends_with_return) {
      return std::unexpected(std::string(
          "a CALL { } subquery body must end with RETURN; unit subqueries (no RETURN) are not "
          "supported in this version"));
    }
    arm = u < arm->size() ? &(*arm)[u].as<Clause::Union>()->clause.query->clauses : nullptr;
  }
  return {};
}

// The body check comes first, so the column check is reached only with arms that have a RETURN.
ParseStatus check_call_subquery(const std::vector<Clause>& body, const SubqueryImport& import) {
  if (auto r = check_call_subquery_body(body); !r) return r;
  // `(*)` lists no names, so there is nothing to compare the columns with, and the column check is
  // skipped.
  if (std::holds_alternative<SubqueryImport::All>(import.kind)) return {};
  std::vector<std::string> names;
  std::vector<std::string> scope_list;
  if (const auto* legacy = std::get_if<SubqueryImport::Legacy>(&import.kind)) {
    names = legacy->names;
  } else if (const auto* named = std::get_if<SubqueryImport::Named>(&import.kind)) {
    names = named->names;
  }
  std::sort(names.begin(), names.end());
  // Copied after the sort, so both lists are in name order. It is filled for a scope list alone: a
  // Legacy import passes its names with an empty `scope_list`, and an Empty one passes two empty
  // lists.
  if (std::holds_alternative<SubqueryImport::Named>(import.kind)) scope_list = names;
  // The column names themselves are not used here; the call is made for its error.
  auto columns = check_union_column_names(body, names, scope_list);
  if (!columns) return std::unexpected(columns.error());
  return {};
}

}  // namespace tarnel::engine::cypher
