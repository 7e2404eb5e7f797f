#pragma once
// The interned names of a disk-graph directory: `interner.bin.zst` (a zstd-compressed framed
// payload holding a sequence of strings) or, only when that file is absent, `interner.json` (one
// JSON object whose values are the strings; its keys are not interpreted). Every string is stored
// under its FNV-1a 64 key; two different strings with one key fail the load.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/interner.h"

namespace tarnel::engine {

// Interns the strings of the directory's interner file into `interner`; with neither file
// nothing changes. Read failures come back unchanged; decompression, frame, payload and JSON
// failures and collisions as InvalidData.
[[nodiscard]] Status<IoError> load_disk_interner(const std::filesystem::path& root,
                                                 StringInterner& interner);

// Stores each text under its key; a collision is returned as InvalidData with the collision text.
[[nodiscard]] Status<IoError> intern_all(const std::vector<std::string>& texts,
                                         StringInterner& interner);

}  // namespace tarnel::engine
