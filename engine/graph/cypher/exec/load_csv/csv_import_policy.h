#pragma once
// Whether and where LOAD CSV may read files: refused, any local file, or only files that resolve
// inside one import directory.

#include <filesystem>

namespace tarnel::engine::cypher {

struct CsvImportPolicy {
  enum class Kind { Disabled, Unrestricted, Directory };

  Kind kind = Kind::Disabled;
  std::filesystem::path directory;  // Directory only

  static CsvImportPolicy disabled() { return {}; }
  static CsvImportPolicy unrestricted() { return {Kind::Unrestricted, {}}; }
  static CsvImportPolicy in_directory(std::filesystem::path dir) {
    return {Kind::Directory, std::move(dir)};
  }
};

}  // namespace tarnel::engine::cypher
