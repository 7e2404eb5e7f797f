/*
 * Renders an `EngineError` in three ways: the bare name of its variant, a sentence for the user,
 * and a debug form that spells out the fields. The name comes from a table indexed by the
 * alternative held in `kind`; the two texts come from `std::visit` with a lambda for each
 * alternative, so an alternative that no lambda accepts does not compile. Validation and
 * expression errors leave their inner text to functions of their own. A new alternative therefore
 * needs an entry in the table, at its place in the variant, and a lambda in both visits.
 */
#include "engine/base/engine_error.h"

#include "engine/base/overloaded.h"

#include <fmt/format.h>

#include <array>

#include "engine/base/debug_text.h"

namespace tarnel::engine {
namespace {

// A POSIX path is a run of bytes that need not be UTF-8, so broken sequences are replaced to keep
// the error text valid. Two different paths can therefore print alike.
std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

// Gives ["a", "b"] for two items and [] for none. Each item is quoted and escaped, so a comma or a
// quote inside it cannot be taken for the end of the item.
std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    append_quoted_text(out, items[i]);
  }
  out += "]";
  return out;
}

// Keeps a missing value apart from zero: "None" against "Some(0)".
std::string optional_u64(const std::optional<std::uint64_t>& v) {
  return v ? fmt::format("Some({})", *v) : std::string("None");
}

std::string io_kind_name(IoErrorKind kind) {
  // Indexed by the numeric value of the kind, so the names must stand in the order of the
  // `IoErrorKind` enumerators.
  static constexpr std::array<std::string_view, 10> kNames = {
      "NotFound",      "PermissionDenied", "AlreadyExists", "InvalidInput", "InvalidData",
      "UnexpectedEof", "OutOfMemory",      "Interrupted",   "Unsupported",  "Other"};
  const auto i = static_cast<std::size_t>(kind);
  // A value past the table prints as "Other" instead of reading beyond the array.
  return std::string(i < kNames.size() ? kNames[i] : "Other");
}

// A template because the two constraint alternatives are distinct types that share these five
// field names. The caller passes the name, which cannot be had from the type here. Doubled braces
// in the format print as single ones.
template <class C>
std::string constraint_debug(std::string_view name, const C& e) {
  return fmt::format(
      "{} {{ kind: {}, node_type: {}, properties: {}, descriptor: {}, message: {} }}", name,
      quoted_text(e.kind), quoted_text(e.node_type), quoted_list(e.properties),
      quoted_text(e.descriptor), quoted_text(e.message));
}

}  // namespace

std::string_view schema_error_kind_name(SchemaErrorKind kind) {
  switch (kind) {
    case SchemaErrorKind::UnknownProperty:
      return "UnknownProperty";
    case SchemaErrorKind::UnknownNodeType:
      return "UnknownNodeType";
    case SchemaErrorKind::UndefinedVariable:
      return "UndefinedVariable";
  }
  // Only a value outside the enumerators gets here; the three known kinds return from the switch.
  return "UnknownProperty";
}

std::string_view engine_error_variant_name(const EngineError& error) {
  // Entry i names alternative i of `EngineError::Kind`, so both lists must be changed together and
  // in the same order.
  static constexpr std::array<std::string_view, 23> kNames = {"CypherSyntax",
                                                              "CypherTimeout",
                                                              "CypherExecution",
                                                              "CypherTypeMismatch",
                                                              "Cancelled",
                                                              "Schema",
                                                              "Validation",
                                                              "ConstraintViolation",
                                                              "ConstraintCreationFailed",
                                                              "TransactionConflict",
                                                              "Expr",
                                                              "NodeNotFound",
                                                              "ConnectionNotFound",
                                                              "PropertyNotFound",
                                                              "FileNotFound",
                                                              "FileFormat",
                                                              "FileIo",
                                                              "LoadMemoryLimit",
                                                              "InvalidArgument",
                                                              "Argument",
                                                              "MissingArgument",
                                                              "InternerCollision",
                                                              "Internal"};
  // Catches an alternative added or removed without its name. It compares counts only, so two
  // swapped names would still compile.
  static_assert(std::variant_size_v<EngineError::Kind> == kNames.size());
  // Requires that `kind` holds an alternative, since the index of a valueless variant is no
  // position in the table.
  return kNames[error.kind.index()];
}

std::string fmt_engine_error(const EngineError& error) {
  using E = EngineError;
  // `std::visit` needs one return type from all the lambdas. That is why the fixed text for
  // `Cancelled` is wrapped in `std::string` and the bare messages are returned as copies.
  return std::visit(
      Overloaded{
          [](const E::CypherSyntax& e) {
            if (e.line && e.col) {
              return fmt::format("Cypher syntax error at line {}, col {}: {}", *e.line, *e.col,
                                 e.message);
            }
            return fmt::format("Cypher syntax error: {}", e.message);
          },
          [](const E::CypherTimeout& e) {
            // A limit of 0 prints the message alone and leaves out the elapsed time too. With 1200
            // elapsed and a limit of 1000 it ends in "(elapsed 1200ms, limit 1000ms)".
            if (e.limit_ms == 0) return e.message;
            return fmt::format("{} (elapsed {}ms, limit {}ms)", e.message, e.elapsed_ms,
                               e.limit_ms);
          },
          [](const E::CypherExecution& e) {
            // Line and column are one optional pair here, so unlike in `CypherSyntax` neither can
            // be present without the other.
            if (e.position) {
              return fmt::format("Cypher execution error at line {}, col {}: {}", e.position->first,
                                 e.position->second, e.message);
            }
            return fmt::format("Cypher execution error: {}", e.message);
          },
          [](const E::CypherTypeMismatch& e) {
            return fmt::format("Cypher type mismatch in {}: expected {}, found {}", e.context,
                               e.expected, e.found);
          },
          [](const E::Cancelled&) { return std::string("Query cancelled"); },
          [](const E::Schema& e) { return fmt::format("Schema error: {}", e.message); },
          [](const E::Validation& e) {
            return fmt::format("Validation error: {}", schema_validation_error_text(e.error));
          },
          [](const E::ConstraintViolation& e) { return e.message; },
          [](const E::ConstraintCreationFailed& e) { return e.message; },
          [](const E::TransactionConflict& e) {
            // Adjacent literals join into one format string, so the spaces at their ends matter.
            // With a base of 4 and a current version of 6 it reads "(began at version 4, now at
            // version 6)".
            return fmt::format(
                "Transaction conflict: the graph was modified since begin() (began at version {}, "
                "now at version {}), so this transaction's changes are based on a stale snapshot "
                "and were not applied. Retry the transaction \u2014 re-run the work against a "
                "fresh "
                "begin().",
                e.base_version, e.current_version);
          },
          [](const E::Expr& e) {
            return fmt::format("Expression error: {}", expression_eval_error_text(e.error));
          },
          [](const E::NodeNotFound& e) {
            // The id is quoted and escaped while the type stays bare, so an empty id shows as ""
            // and control characters in it cannot break up the line.
            return fmt::format("Node not found: {} with id {}", e.node_type, quoted_text(e.id));
          },
          [](const E::ConnectionNotFound& e) {
            return fmt::format("Connection type not found: {}", e.connection_type);
          },
          [](const E::PropertyNotFound& e) {
            return fmt::format("Property '{}' not found on {}", e.property, e.node_type);
          },
          [](const E::FileNotFound& e) {
            return fmt::format("File not found: {}", path_text(e.path));
          },
          [](const E::FileFormat& e) {
            return fmt::format("File format error ({}): {}", path_text(e.path), e.message);
          },
          [](const E::FileIo& e) { return fmt::format("File I/O error: {}", e.error.message); },
          [](const E::LoadMemoryLimit& e) {
            return fmt::format("Load refused by the memory ceiling: {}", e.message);
          },
          [](const E::InvalidArgument& e) {
            // Shares its opening words with the `Argument` text below, but names the argument in
            // single quotes, where `Argument` has only a free message after the colon.
            return fmt::format("Invalid argument '{}': expected {}, found {}", e.argument,
                               e.expected, e.found);
          },
          [](const E::Argument& e) { return fmt::format("Invalid argument: {}", e.message); },
          [](const E::MissingArgument& e) {
            return fmt::format("Missing required argument: {}", e.name);
          },
          [](const E::InternerCollision& e) {
            // The conflicting text comes before the existing one here; the debug form prints them
            // the other way round, so the arguments cannot be copied between the two.
            return fmt::format("InternedKey hash collision at {}: '{}' conflicts with '{}'",
                               e.collision.key, e.collision.conflicting, e.collision.existing);
          },
          [](const E::Internal& e) {
            return fmt::format("Internal error at {}: {}", e.location, e.message);
          },
      },
      error.kind);
}

std::string engine_error_debug(const EngineError& error) {
  using E = EngineError;
  // Shorthand for the string fields. Lambdas that use it capture by reference, which is enough
  // because the visit ends before this function returns.
  auto q = [](const std::string& s) { return quoted_text(s); };
  return std::visit(
      Overloaded{
          [&](const E::CypherSyntax& e) {
            // Shows each half of the position by itself, for example line: Some(7), col: None.
            return fmt::format("CypherSyntax {{ message: {}, line: {}, col: {} }}", q(e.message),
                               optional_u64(e.line), optional_u64(e.col));
          },
          [&](const E::CypherTimeout& e) {
            // Prints the limit even when it is 0, the case in which the user's text leaves the
            // times out.
            return fmt::format("CypherTimeout {{ elapsed_ms: {}, limit_ms: {}, message: {} }}",
                               e.elapsed_ms, e.limit_ms, q(e.message));
          },
          [&](const E::CypherExecution& e) {
            const std::string pos =
                e.position ? fmt::format("Some(({}, {}))", e.position->first, e.position->second)
                           : std::string("None");
            return fmt::format("CypherExecution {{ message: {}, position: {} }}", q(e.message),
                               pos);
          },
          [&](const E::CypherTypeMismatch& e) {
            return fmt::format("CypherTypeMismatch {{ expected: {}, found: {}, context: {} }}",
                               q(e.expected), q(e.found), q(e.context));
          },
          [](const E::Cancelled&) { return std::string("Cancelled"); },
          [&](const E::Schema& e) {
            // The kind appears only in this form; the user's text has the message alone. It is
            // printed bare, as a name and not as a string.
            return fmt::format("Schema {{ kind: {}, message: {} }}", schema_error_kind_name(e.kind),
                               q(e.message));
          },
          [](const E::Validation& e) {
            // The inner debug text is set in as it comes, without quotes, because it is a nested
            // value and not a string.
            return fmt::format("Validation({})", schema_validation_error_debug(e.error));
          },
          [](const E::ConstraintViolation& e) {
            // The user's text for both constraint errors is the bare message, so the kind, type,
            // properties and descriptor can be read only from this form.
            return constraint_debug("ConstraintViolation", e);
          },
          [](const E::ConstraintCreationFailed& e) {
            return constraint_debug("ConstraintCreationFailed", e);
          },
          [](const E::TransactionConflict& e) {
            return fmt::format("TransactionConflict {{ base_version: {}, current_version: {} }}",
                               e.base_version, e.current_version);
          },
          [](const E::Expr& e) {
            return fmt::format("Expr({})", expression_eval_error_debug(e.error));
          },
          [&](const E::NodeNotFound& e) {
            return fmt::format("NodeNotFound {{ node_type: {}, id: {} }}", q(e.node_type), q(e.id));
          },
          [&](const E::ConnectionNotFound& e) {
            return fmt::format("ConnectionNotFound {{ connection_type: {} }}",
                               q(e.connection_type));
          },
          [&](const E::PropertyNotFound& e) {
            return fmt::format("PropertyNotFound {{ node_type: {}, property: {} }}", q(e.node_type),
                               q(e.property));
          },
          [](const E::FileNotFound& e) {
            // Repair comes before quoting: quoting escapes control characters but would pass
            // invalid bytes on.
            return fmt::format("FileNotFound({})", quoted_text(path_text(e.path)));
          },
          [&](const E::FileFormat& e) {
            return fmt::format("FileFormat {{ path: {}, message: {} }}",
                               quoted_text(path_text(e.path)), q(e.message));
          },
          [](const E::FileIo& e) {
            // The nested `IoError` is written out by hand, for example FileIo(IoError { kind:
            // NotFound, message: "..." }). The kind is missing from the user's text, which has
            // only the message.
            return fmt::format("FileIo(IoError {{ kind: {}, message: {} }})",
                               io_kind_name(e.error.kind), quoted_text(e.error.message));
          },
          [&](const E::LoadMemoryLimit& e) {
            // Alternatives printed as a single value take parentheses, those with named fields
            // take braces.
            return fmt::format("LoadMemoryLimit({})", q(e.message));
          },
          [&](const E::InvalidArgument& e) {
            return fmt::format("InvalidArgument {{ argument: {}, expected: {}, found: {} }}",
                               q(e.argument), q(e.expected), q(e.found));
          },
          [&](const E::Argument& e) { return fmt::format("Argument({})", q(e.message)); },
          [&](const E::MissingArgument& e) {
            return fmt::format("MissingArgument({})", q(e.name));
          },
          [&](const E::InternerCollision& e) {
            // The name stands twice on purpose of the nesting: once for the alternative and once
            // for the record it holds in `collision`.
            return fmt::format(
                "InternerCollision(InternerCollision {{ key: {}, existing: {}, conflicting: {} }})",
                e.collision.key, q(e.collision.existing), q(e.collision.conflicting));
          },
          [&](const E::Internal& e) {
            return fmt::format("Internal {{ message: {}, location: {} }}", q(e.message),
                               q(e.location));
          },
      },
      error.kind);
}

}  // namespace tarnel::engine
