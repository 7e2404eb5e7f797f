#pragma once
// What the Cypher editor shows while the user types: the findings of the engine's parser, its
// write test and its schema lint on a query text, without running it. Every finding is the
// engine's own sentence except one: a text that writes gets the viewer's read-only warning, once,
// ahead of the lint's findings (the engine's read path would refuse the statement when run).
// A syntax error is the only finding of a text that does not parse, and the only one that carries
// a line and a column.
//
// Thread safety: reads a shared graph and the process-wide parse cache; any thread may call it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/writer.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::visual {

inline constexpr std::string_view kReadOnlyDiagnostic =
    "this viewer runs queries read-only \u2014 the engine will refuse a statement that writes";

enum class DiagnosticSeverity : std::uint8_t { Error, Warning };

struct Diagnostic {
  DiagnosticSeverity severity = DiagnosticSeverity::Error;
  std::string message;
  // 1-based, from the engine; none when the finding has no position.
  std::optional<std::uint32_t> line;
  std::optional<std::uint32_t> col;

  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

struct ValidateResponse {
  std::uint32_t protocol_version = 10;
  std::vector<Diagnostic> diagnostics;

  friend bool operator==(const ValidateResponse&, const ValidateResponse&) = default;
};

// The findings on `text`; empty for a text of Unicode white space only. Never fails.
[[nodiscard]] ValidateResponse query_validate(const engine::DirGraph& graph, std::string_view text);

// {"protocol_version":10,"diagnostics":[{"severity","message","line","col"}...]}, absent
// positions null.
[[nodiscard]] engine::json::WriteStatus wire_write_validate_response(
    engine::json::JsonWriter& out, const ValidateResponse& response);

}  // namespace tarnel::visual
