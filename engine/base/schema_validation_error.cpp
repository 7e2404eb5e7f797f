/*
 * Renders a finding in two forms, a sentence for users and a debug form that names the variant and
 * its fields. Both functions visit the same `kind` with one lambda per alternative and no generic
 * fallback, so a new alternative does not compile until each has a branch for it. The sentence
 * inserts the strings as they are, while the debug form passes each one through `quoted_text`.
 */
#include "engine/base/schema_validation_error.h"

#include "engine/base/overloaded.h"

#include <fmt/format.h>

#include "engine/base/debug_text.h"

namespace tarnel::engine {

std::string schema_validation_error_text(const SchemaValidationError& error) {
  using E = SchemaValidationError;
  // std::visit needs the same return type from every lambda, here std::string.
  return std::visit(
      Overloaded{
          [](const E::MissingRequiredField& e) {
            // The arguments follow the sentence, not the declaration order of the struct. All
            // three are strings, so swapping two would still compile and only garble the message.
            return fmt::format("Missing required field '{}' on {} node '{}'", e.field, e.node_type,
                               e.node_title);
          },
          [](const E::TypeMismatch& e) {
            return fmt::format("Type mismatch on {} node '{}': field '{}' expected {}, got {}",
                               e.node_type, e.node_title, e.field, e.expected_type, e.actual_type);
          },
          [](const E::InvalidConnectionEndpoint& e) {
            // Each pair reads source->target: an expected Person and City print as Person->City.
            return fmt::format("Invalid connection '{}': expected {}->{}  but found {}->{}",
                               e.connection_type, e.expected_source, e.expected_target,
                               e.actual_source, e.actual_target);
          },
          [](const E::MissingConnectionProperty& e) {
            // The property comes first here although the struct declares it last.
            return fmt::format("Missing required property '{}' on {} connection from '{}' to '{}'",
                               e.property, e.connection_type, e.source_title, e.target_title);
          },
          [](const E::UndefinedNodeType& e) {
            // For type Person and count 3 the text starts "Node type 'Person' (3 nodes)".
            return fmt::format(
                "Node type '{}' ({} nodes) exists in graph but not defined in schema", e.node_type,
                e.count);
          },
          [](const E::UndefinedConnectionType& e) {
            return fmt::format(
                "Connection type '{}' ({} connections) exists in graph but not defined in schema",
                e.connection_type, e.count);
          },
      },
      error.kind);
}

std::string schema_validation_error_debug(const SchemaValidationError& error) {
  using E = SchemaValidationError;
  auto q = [](const std::string& s) { return quoted_text(s); };
  return std::visit(
      Overloaded{
          [&](const E::MissingRequiredField& e) {
            // Doubled braces print as single ones, giving `MissingRequiredField { node_type: ...
            // }`. Variant and field names are literal text, so renaming a member does not change
            // the output.
            return fmt::format(
                "MissingRequiredField {{ node_type: {}, node_title: {}, field: {} }}",
                q(e.node_type), q(e.node_title), q(e.field));
          },
          [&](const E::TypeMismatch& e) {
            return fmt::format(
                "TypeMismatch {{ node_type: {}, node_title: {}, field: {}, expected_type: {}, "
                "actual_type: {} }}",
                q(e.node_type), q(e.node_title), q(e.field), q(e.expected_type), q(e.actual_type));
          },
          [&](const E::InvalidConnectionEndpoint& e) {
            return fmt::format(
                "InvalidConnectionEndpoint {{ connection_type: {}, expected_source: {}, "
                "expected_target: {}, actual_source: {}, actual_target: {} }}",
                q(e.connection_type), q(e.expected_source), q(e.expected_target),
                q(e.actual_source), q(e.actual_target));
          },
          [&](const E::MissingConnectionProperty& e) {
            return fmt::format(
                "MissingConnectionProperty {{ connection_type: {}, source_title: {}, "
                "target_title: {}, property: {} }}",
                q(e.connection_type), q(e.source_title), q(e.target_title), q(e.property));
          },
          [&](const E::UndefinedNodeType& e) {
            // The count is a number and is printed bare; only the strings go through `q`.
            return fmt::format("UndefinedNodeType {{ node_type: {}, count: {} }}", q(e.node_type),
                               e.count);
          },
          [&](const E::UndefinedConnectionType& e) {
            return fmt::format("UndefinedConnectionType {{ connection_type: {}, count: {} }}",
                               q(e.connection_type), e.count);
          },
      },
      error.kind);
}

}  // namespace tarnel::engine
