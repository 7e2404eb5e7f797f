#pragma once
// `EngineError`: the one error type of the graph engine. Parsing, query preparation, execution,
// procedures, graph loading and the string interner all return it inside `std::expected`; the
// viewer shows `fmt_engine_error` of it to people and agents.
//
// The variants keep a fixed order (the tag order), which the derived text form follows. The error
// owns all its texts and is moved to the caller, never shared.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/expression_eval_error.h"
#include "engine/base/io_error.h"
#include "engine/base/schema_validation_error.h"

namespace tarnel::engine {

enum class SchemaErrorKind : std::uint8_t { UnknownProperty, UnknownNodeType, UndefinedVariable };

// Two different names whose interned keys (FNV-1a 64 of the text) are equal.
struct InternerCollision {
  std::uint64_t key = 0;
  std::string existing;
  std::string conflicting;
};

struct EngineError {
  struct CypherSyntax {
    std::string message;
    std::optional<std::uint64_t> line;
    std::optional<std::uint64_t> col;
  };
  struct CypherTimeout {
    std::uint64_t elapsed_ms = 0;
    std::uint64_t limit_ms = 0;  // 0: no limit known
    std::string message;
  };
  struct CypherExecution {
    std::string message;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> position;  // (line, column)
  };
  struct CypherTypeMismatch {
    std::string expected;
    std::string found;
    std::string context;
  };
  struct Cancelled {};
  struct Schema {
    SchemaErrorKind kind = SchemaErrorKind::UnknownProperty;
    std::string message;
  };
  struct Validation {
    SchemaValidationError error;
  };
  struct ConstraintViolation {
    std::string kind;  // the constraint kind's fixed name
    std::string node_type;
    std::vector<std::string> properties;
    std::string descriptor;
    std::string message;
  };
  struct ConstraintCreationFailed {
    std::string kind;
    std::string node_type;
    std::vector<std::string> properties;
    std::string descriptor;
    std::string message;
  };
  struct TransactionConflict {
    std::uint64_t base_version = 0;
    std::uint64_t current_version = 0;
  };
  struct Expr {
    ExpressionEvalError error;
  };
  struct NodeNotFound {
    std::string node_type;
    std::string id;
  };
  struct ConnectionNotFound {
    std::string connection_type;
  };
  struct PropertyNotFound {
    std::string node_type;
    std::string property;
  };
  struct FileNotFound {
    std::filesystem::path path;
  };
  struct FileFormat {
    std::filesystem::path path;
    std::string message;
  };
  struct FileIo {
    IoError error;
  };
  struct LoadMemoryLimit {
    std::string message;
  };
  struct InvalidArgument {
    std::string argument;
    std::string expected;
    std::string found;
  };
  struct Argument {
    std::string message;
  };
  struct MissingArgument {
    std::string name;
  };
  struct InternerCollision {
    ::tarnel::engine::InternerCollision collision;
  };
  struct Internal {
    std::string message;
    std::string location;  // the fixed name of the source location
  };

  using Kind =
      std::variant<CypherSyntax, CypherTimeout, CypherExecution, CypherTypeMismatch, Cancelled,
                   Schema, Validation, ConstraintViolation, ConstraintCreationFailed,
                   TransactionConflict, Expr, NodeNotFound, ConnectionNotFound, PropertyNotFound,
                   FileNotFound, FileFormat, FileIo, LoadMemoryLimit, InvalidArgument, Argument,
                   MissingArgument, InternerCollision, Internal>;

  Kind kind;

  EngineError() = default;
  template <class V>
  requires(!std::is_same_v<std::remove_cvref_t<V>, EngineError> &&
           std::is_constructible_v<Kind, V&&>) EngineError(V&& variant)
      : kind(std::forward<V>(variant)) {}  // NOLINT: implicit by design

  // A parse failure with its 1-based position (both absent when the position is unknown).
  static EngineError syntax(std::string message, std::optional<std::uint64_t> line = std::nullopt,
                            std::optional<std::uint64_t> col = std::nullopt) {
    return CypherSyntax{std::move(message), line, col};
  }
  static EngineError execution(std::string message) {
    return CypherExecution{std::move(message), std::nullopt};
  }
  static EngineError internal(std::string message, std::string location) {
    return Internal{std::move(message), std::move(location)};
  }

  template <class V>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<V>(kind);
  }
  template <class V>
  [[nodiscard]] const V* as() const {
    return std::get_if<V>(&kind);
  }
};

// The text shown to users, e.g. "Cypher syntax error at line 1, col 20: ...".
[[nodiscard]] std::string fmt_engine_error(const EngineError& error);

// The derived text form for logs: variant name, then the fields by name.
[[nodiscard]] std::string engine_error_debug(const EngineError& error);

// "UnknownProperty", "UnknownNodeType", "UndefinedVariable".
[[nodiscard]] std::string_view schema_error_kind_name(SchemaErrorKind kind);

// The variant's name ("CypherSyntax", ...).
[[nodiscard]] std::string_view engine_error_variant_name(const EngineError& error);

}  // namespace tarnel::engine
