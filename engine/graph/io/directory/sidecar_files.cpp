/*
 * Gives the sidecar loaders their common file steps: an existence test, a whole-file read, and a
 * read followed by bounded zstd decompression.
 */
#include "engine/graph/io/directory/sidecar_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/read_file.h"

namespace tarnel::engine {

bool sidecar_file_exists(const std::filesystem::path& path) {
  struct stat st {};
  // Directories count too, which lets scan_raw_column_sidecars ask about `columns` itself.
  return ::stat(path.c_str(), &st) == 0;
}

Result<std::vector<std::uint8_t>, IoError> read_sidecar_file(const std::filesystem::path& path) {
  return read_whole_file_bytes(path);
}

Result<codec::DecompressedBytes, IoError> read_zstd_sidecar(const std::filesystem::path& path,
                                                            const codec::HeadCheck& head) {
  TARNEL_TRY(auto bytes, read_sidecar_file(path));
  return codec::decode_zstd_section(bytes, codec::kSectionOutputLimit, head);
}

}  // namespace tarnel::engine
