#pragma once
// The error of file and format work: a kind and a complete text. Format checks fail with kind
// `InvalidData` and a fixed text; file errors that need a place are wrapped as
// "{context} '{path}': {inner text}" with the inner kind kept.

#include <cerrno>
#include <string>
#include <string_view>

namespace tarnel::engine {

enum class IoErrorKind {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  InvalidInput,
  InvalidData,
  UnexpectedEof,
  OutOfMemory,
  Interrupted,
  Unsupported,
  Other,
};

struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  std::string message;

  static IoError invalid_data(std::string message) {
    return {IoErrorKind::InvalidData, std::move(message)};
  }
  static IoError invalid_input(std::string message) {
    return {IoErrorKind::InvalidInput, std::move(message)};
  }
  static IoError other(std::string message) { return {IoErrorKind::Other, std::move(message)}; }
  static IoError out_of_memory(std::string message) {
    return {IoErrorKind::OutOfMemory, std::move(message)};
  }
  // The end of input reached where more bytes were needed: "failed to fill whole buffer".
  static IoError unexpected_eof() { return {IoErrorKind::UnexpectedEof, "failed to fill whole buffer"}; }
  // From an errno value: the system's text followed by " (os error N)", kind from the number.
  static IoError from_errno(int err);

  // "{context} '{path}': {message}", keeping the kind.
  [[nodiscard]] IoError wrap(std::string_view context, std::string_view path) const;

  friend bool operator==(const IoError&, const IoError&) = default;
};

}  // namespace tarnel::engine
