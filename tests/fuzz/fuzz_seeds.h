#pragma once
// Seeds for the loader fuzz targets, written by the fixture writers, and the structure-aware
// mutations that keep a mutated graph file loadable far enough to reach its payload decoders.
//
// A directory input is carried as one byte string (see `pack_tree`): entries of (relative path,
// kind, bytes), where the kind makes the entry a regular file, a directory, a FIFO or a symbolic
// link to /dev/zero, the special files a hostile directory may hold in place of a graph file.

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Containers written from a few small graph descriptions.
[[nodiscard]] std::vector<std::string> container_seeds();
// A container seed rewritten: one of its sections replaced by a mutated payload (recompressed,
// so sizes and digests still match) or by a zstd bomb, or the bytes mutated as they are.
[[nodiscard]] std::string mutate_container(std::mt19937_64& rng, const std::string& input,
                                           std::string_view splice);

enum class EntryKind : std::uint8_t { File, Directory, Fifo, DevZeroLink };
struct TreeEntry {
  std::string path;
  EntryKind kind = EntryKind::File;
  std::string bytes;
};
[[nodiscard]] std::string pack_tree(const std::vector<TreeEntry>& entries);
[[nodiscard]] std::vector<TreeEntry> unpack_tree(std::string_view packed);
// Reads every file under `root` into entries (directories are implied by the paths).
[[nodiscard]] std::vector<TreeEntry> read_tree(const std::filesystem::path& root);
// Creates the entries under `root`, which must exist and be empty.
void write_tree(const std::filesystem::path& root, const std::vector<TreeEntry>& entries);

// Disk-graph directories written from a few small descriptions, packed.
[[nodiscard]] std::vector<std::string> directory_seeds();
// One entry changed: its bytes mutated (a .zst file's content mutated and recompressed, or
// replaced by a zstd bomb), its kind changed, or the entry removed.
[[nodiscard]] std::string mutate_directory(std::mt19937_64& rng, const std::string& input,
                                           std::string_view splice);

// Query texts for the Cypher parser.
[[nodiscard]] std::vector<std::string> cypher_seeds();

}  // namespace fuzz
