#pragma once
// The I/O errors that graph openers raise around files.

#include <string_view>

#include "engine/base/io_error.h"

namespace tarnel::engine {

// "{action} '{path}': {inner text}", keeping the kind of `inner`. Actions used by the loaders:
// "opening", "reading", "reading the metadata of", "memory-mapping {} bytes of".
[[nodiscard]] inline IoError io_error_with_context(std::string_view action, std::string_view path,
                                                   const IoError& inner) {
  return inner.wrap(action, path);
}

// A graph file shorter than its smallest header.
[[nodiscard]] inline IoError file_too_small_error() {
  return IoError::invalid_data("File is too small to be a valid tarnel file.");
}

}  // namespace tarnel::engine
