/*
 * Turns the parser's tokens into one query: an optional EXPLAIN or PROFILE word, then either a
 * schema command or a clause sequence. A schema command returns at once, so the sequence rules
 * apply to ordinary clauses only. Those rules run on the finished list, because they depend on
 * neighbouring clauses and on the output format.
 */
#include "engine/graph/cypher/parser/statement_parser.h"

#include "engine/graph/cypher/parser/clause_parser.h"

namespace tarnel::engine::cypher {
namespace {

ParseStatus check_clause_sequence(const std::vector<Clause>& clauses, OutputFormat format) {
  if (clauses.empty()) return std::unexpected(std::string("Empty query"));
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    if (!clauses[i].is<Clause::Finish>()) continue;
    if (i == 0) {
      return std::unexpected(std::string("FINISH must conclude a preceding query clause"));
    }
    if (i + 1 != clauses.size()) {
      return std::unexpected(std::string("FINISH must be the final clause of a query"));
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (clauses[j].is<Clause::Return>()) {
        return std::unexpected(
            std::string("FINISH replaces RETURN and cannot follow a RETURN clause"));
      }
    }
    if (format == OutputFormat::Csv) {
      return std::unexpected(
          std::string("FORMAT cannot follow FINISH because FINISH returns no rows"));
    }
    // One FINISH is enough to examine: with two, the first is not the final clause and has already
    // failed above.
    break;
  }
  // A CALL that is the whole statement may omit YIELD; beside another clause, an empty yield list
  // is refused wherever the CALL stands.
  if (clauses.size() > 1) {
    for (const auto& c : clauses) {
      const auto* call = c.as<Clause::Call>();
      if (call != nullptr && call->clause.yield_items.empty()) {
        return std::unexpected(std::string(
            "CALL requires a YIELD clause when combined with other clauses, e.g. CALL pagerank() "
            "YIELD node, score. A bare CALL is only valid as the entire statement."));
      }
    }
  }
  return {};
}

}  // namespace

ParseResult<CypherQuery> parse_statement(Parser& p) {
  CypherQuery query;
  if (p.next_is(TokenKind::Explain)) {
    ++p.pos;
    query.explain = true;
  } else if (p.next_is(TokenKind::Profile)) {
    ++p.pos;
    query.profile = true;
  }
  // Tested after the prefix word is consumed, so that the cursor stands on the command itself.
  if (is_schema_command_start(p)) {
    auto command = parse_schema_command(p);
    if (!command) return std::unexpected(command.error());
    query.clauses.emplace_back(Clause::Schema{std::move(*command)});
    return query;
  }
  auto seq = parse_clause(p, false);
  if (!seq) return std::unexpected(seq.error());
  if (auto r = check_clause_sequence(seq->clauses, seq->output_format); !r) {
    return std::unexpected(r.error());
  }
  query.clauses = std::move(seq->clauses);
  query.output_format = seq->output_format;
  return query;
}

}  // namespace tarnel::engine::cypher
