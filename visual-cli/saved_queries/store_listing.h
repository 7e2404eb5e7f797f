#pragma once
// The store directory's listing, shared by the store's count ceiling and by the maintenance
// commands: the store files are the entries whose extension is exactly "json" (case-sensitive; a
// name that is only ".json" has none), whatever their type, sorted by path, which within one
// directory is the byte order of the names. A staging file ("{stem}.tmp{pid}") is never one.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/io_error.h"

namespace tarnel::server {

// The sorted store files of `dir`; a missing directory lists as empty, any other failure to open
// it is the system's error. Entries that cannot be read are skipped.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, engine::IoError> list_store_files(
    const std::filesystem::path& dir);

// The staging file of a store file: its name with the extension replaced by "tmp" and this
// process's id ("0a1b….json" → "0a1b….tmp4242"), in the same directory.
[[nodiscard]] std::filesystem::path store_staging_file(const std::filesystem::path& store_file);

}  // namespace tarnel::server
