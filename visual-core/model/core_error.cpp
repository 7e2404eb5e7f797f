/*
 * Builds the four kinds of `CoreError`, hands back their payloads and renders them as text. Each
 * factory fills a fixed variant index, and `kind()` is that index cast to `CoreErrorKind`, so the
 * factories, the accessors, the `Payload` alternatives and the enumerators have to keep one order.
 * The two renderers switch on `kind()` and dereference the matching accessor without a null check,
 * which relies on that agreement.
 */
#include "visual-core/model/core_error.h"

#include <array>
#include <cstddef>
#include <utility>

namespace tarnel::visual {
namespace {

// A text in the quoted form of the debug output: quotes, backslashes and control bytes escaped.
void core_error_debug_quoted(std::string& out, std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    // The unsigned value matters for the range test below: where `char` is signed, a UTF-8 byte
    // such as 0xC3 would be negative, count as less than 0x20 and be escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20) {
      out += "\\u{";
      if (byte >= 0x10) out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xF];
      out += '}';
    } else {
      out += c;
    }
  }
  out += '"';
}

void core_error_debug_stamp(std::string& out, const RevisionStamp& stamp) {
  out += "RevisionStamp { generation: ";
  core_error_debug_quoted(out, stamp.generation);
  out += ", revision: ";
  core_error_debug_quoted(out, stamp.revision);
  out += " }";
}

std::string_view core_error_io_kind_name(engine::IoErrorKind kind) {
  // Indexed by the enumerator's value, so the names must follow the order of
  // `engine::IoErrorKind`, and a kind added there needs an entry here.
  static constexpr std::array<std::string_view, 10> kIoKindNames = {
      "NotFound",      "PermissionDenied", "AlreadyExists", "InvalidInput", "InvalidData",
      "UnexpectedEof", "OutOfMemory",      "Interrupted",   "Unsupported",  "Other"};
  return kIoKindNames[static_cast<std::size_t>(kind)];
}

}  // namespace

RevisionConflict revision_conflict_new(RevisionStamp expected, RevisionStamp actual) {
  return RevisionConflict{std::string(kRevisionConflictCode), std::move(expected),
                          std::move(actual), std::string(kRevisionConflictMessage)};
}

CoreError CoreError::conflict(RevisionConflict conflict) {
  return CoreError(Payload(std::in_place_index<0>,
                           std::make_shared<const RevisionConflict>(std::move(conflict))));
}

CoreError CoreError::load(engine::IoError error) {
  return CoreError(Payload(std::in_place_index<1>, std::move(error)));
}

CoreError CoreError::query(engine::EngineError error) {
  return CoreError(Payload(std::in_place_index<2>, std::move(error)));
}

CoreError CoreError::request(std::string message) {
  return CoreError(Payload(std::in_place_index<3>, std::move(message)));
}

const RevisionConflict* CoreError::as_conflict() const {
  // `get_if` yields a pointer to the shared pointer, hence the second step to the conflict itself.
  // The result stays valid only while some copy of this error still holds that conflict.
  const auto* p = std::get_if<0>(&payload_);
  return p != nullptr ? p->get() : nullptr;
}

const engine::IoError* CoreError::as_load() const { return std::get_if<1>(&payload_); }

const engine::EngineError* CoreError::as_query() const { return std::get_if<2>(&payload_); }

const std::string* CoreError::as_request() const { return std::get_if<3>(&payload_); }

std::string core_error_display(const CoreError& error) {
  switch (error.kind()) {
    case CoreErrorKind::Conflict:
      return error.as_conflict()->message;
    case CoreErrorKind::Load:
      return "could not load graph: " + error.as_load()->message;
    case CoreErrorKind::Query:
      return "query failed: " + engine::fmt_engine_error(*error.as_query());
    case CoreErrorKind::Request:
      return *error.as_request();
  }
  // Reached only when `kind()` is none of the four, as for a variant left valueless by an
  // exception: its index, the largest `size_t`, casts to 255. `core_error_debug` also gives an
  // empty text then.
  return {};
}

std::string core_error_debug(const CoreError& error) {
  std::string out;
  switch (error.kind()) {
    case CoreErrorKind::Conflict: {
      const RevisionConflict& c = *error.as_conflict();
      out += "Conflict(RevisionConflict { code: ";
      core_error_debug_quoted(out, c.code);
      out += ", expected: ";
      core_error_debug_stamp(out, c.expected);
      out += ", actual: ";
      core_error_debug_stamp(out, c.actual);
      out += ", message: ";
      core_error_debug_quoted(out, c.message);
      out += " })";
      break;
    }
    case CoreErrorKind::Load: {
      const engine::IoError& e = *error.as_load();
      out += "Load(IoError { kind: ";
      out += core_error_io_kind_name(e.kind);
      out += ", message: ";
      core_error_debug_quoted(out, e.message);
      out += " })";
      break;
    }
    case CoreErrorKind::Query:
      out += "Query(";
      out += engine::engine_error_debug(*error.as_query());
      out += ')';
      break;
    case CoreErrorKind::Request:
      out += "Request(";
      core_error_debug_quoted(out, *error.as_request());
      out += ')';
      break;
  }
  return out;
}

}  // namespace tarnel::visual
