#pragma once
// The statement parser: one statement from the parser state, either a schema command (CREATE or
// DROP of an index or constraint, SHOW ...), which becomes a query of one `Schema` clause, or a
// sequence of clauses checked as a whole. An EXPLAIN or PROFILE word in front is recorded.

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/parser/parser.h"

namespace tarnel::engine::cypher {

// Reads from `pos` onward; tokens after a SHOW command's semicolon and after a skipped index type
// are left unread.
[[nodiscard]] ParseResult<CypherQuery> parse_statement(Parser& p);

// CREATE followed by CONSTRAINT or INDEX, or by an index type word and INDEX.
[[nodiscard]] bool is_create_schema_command(const Parser& p);

// A schema command statement at the cursor (after EXPLAIN / PROFILE).
[[nodiscard]] ParseResult<SchemaCommand> parse_schema_command(Parser& p);
// Whether the cursor stands at a schema command (CREATE INDEX/CONSTRAINT, DROP/SHOW ...).
[[nodiscard]] bool is_schema_command_start(const Parser& p);

}  // namespace tarnel::engine::cypher
