#pragma once
// One finding of a check of a graph's data against its schema definitions; the engine error wraps
// it as "Validation error: {}".

#include <cstdint>
#include <string>
#include <variant>

namespace tarnel::engine {

struct SchemaValidationError {
  struct MissingRequiredField {
    std::string node_type;
    std::string node_title;
    std::string field;
  };
  struct TypeMismatch {
    std::string node_type;
    std::string node_title;
    std::string field;
    std::string expected_type;
    std::string actual_type;
  };
  struct InvalidConnectionEndpoint {
    std::string connection_type;
    std::string expected_source;
    std::string expected_target;
    std::string actual_source;
    std::string actual_target;
  };
  struct MissingConnectionProperty {
    std::string connection_type;
    std::string source_title;
    std::string target_title;
    std::string property;
  };
  struct UndefinedNodeType {
    std::string node_type;
    std::uint64_t count = 0;
  };
  struct UndefinedConnectionType {
    std::string connection_type;
    std::uint64_t count = 0;
  };

  using Kind = std::variant<MissingRequiredField, TypeMismatch, InvalidConnectionEndpoint,
                            MissingConnectionProperty, UndefinedNodeType, UndefinedConnectionType>;
  Kind kind;
};

// The user-facing text, e.g. "Missing required field 'age' on Person node 'Ann'".
[[nodiscard]] std::string schema_validation_error_text(const SchemaValidationError& error);

// The derived form: variant name and fields by name.
[[nodiscard]] std::string schema_validation_error_debug(const SchemaValidationError& error);

}  // namespace tarnel::engine
