/*
 * Turns the per-type column files of a graph directory into installed column stores.
 * scan_raw_column_sidecars lists the directories into jobs, load_raw_column_sidecars decodes them
 * in parallel, and load_raw_column_sidecar does the work for one file. The decoding tasks read the
 * jobs and the interner and write only their own result slot; the graph's schema table and stores
 * change after the arena has finished. Row counts are checked against the job's limit before the
 * packed blob is decoded.
 */
#include "engine/graph/io/directory/raw_column_sidecars.h"

#include <cstring>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/codec/payload_frame.h"
#include "engine/graph/io/directory/column_segments.h"
#include "engine/graph/io/directory/sidecar_files.h"
#include "engine/graph/io/load_arena.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_writes.h"
#include "engine/graph/storage/packed_codec.h"
#include "engine/graph/storage/utf8_text.h"

namespace tarnel::engine {
namespace {

constexpr std::string_view kMagic = "TRNCOLv2";
// 8 magic bytes, then the u32 row count at offset 8; the packed blob starts at offset 12.
constexpr std::size_t kHeaderSize = 12;

// Needs at least 12 bytes, which both callers check first. Bytes 2C 01 00 00 at offset 8 give 0x2C
// + (1 << 8) = 300.
std::uint32_t row_count_of(std::span<const std::uint8_t> header) {
  return std::uint32_t{header[8]} | std::uint32_t{header[9]} << 8 |
         std::uint32_t{header[10]} << 16 | std::uint32_t{header[11]} << 24;
}

IoError io_error_of(const std::error_code& ec) { return IoError::from_errno(ec.value()); }

}  // namespace

Result<ColumnStore, IoError> load_raw_column_sidecar(const RawColumnJob& job,
                                                     const StringInterner& interner) {
  TARNEL_TRY(const auto compressed, read_sidecar_file(job.file));
  // The header is judged on the first bytes out, and keeping output ends with the blob.
  const auto head = [&job](std::span<const std::uint8_t> out) {
    // Until 12 bytes are out the row count cannot be read. A stream that ends before that is
    // refused by the size test after decompression.
    if (out.size() < kHeaderSize) return codec::HeadVerdict::need_more();
    if (std::memcmp(out.data(), kMagic.data(), kMagic.size()) != 0 ||
        row_count_of(out) > job.max_rows) {
      return codec::HeadVerdict::stop();
    }
    // The packed store judges its own blob, so it must see the bytes from offset 12 on, the same
    // slice that is decoded at the end.
    return packed_store_head(out.subspan(kHeaderSize));
  };
  TARNEL_TRY(const auto decompressed,
             codec::decode_zstd_section(compressed, codec::kSectionOutputLimit, head));
  const auto bytes = decompressed.buffer.bytes();
  // A head verdict carries no message, so the magic and the row count are tested again on the
  // output to choose the error.
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0) {
    return std::unexpected(codec::legacy_persistence_error("TRNCOLv1/raw column sidecar"));
  }
  const std::uint32_t row_count = row_count_of(bytes);
  // The limit is inclusive: with 10 node slots, 10 rows pass and 11 are refused.
  if (row_count > job.max_rows) {
    return std::unexpected(IoError::invalid_data(
        fmt::format("raw column sidecar '{}' declares {} rows but the graph has {} node slots",
                    job.file.string(), row_count, job.max_rows)));
  }
  // The job is const, so this copies the shared handle and the move below empties only the local
  // one. A job without a schema starts from an empty one.
  auto schema = job.schema ? job.schema : std::make_shared<TypeSchema>();
  return load_packed_column_store(std::move(schema), job.property_types, interner,
                                  bytes.subspan(kHeaderSize), row_count, SpillDir());
}

std::vector<Result<ColumnStore, IoError>> load_raw_column_sidecars(
    const std::vector<RawColumnJob>& jobs, const StringInterner& interner) {
  // Slots start empty and are filled by job index. Tasks touch different elements of a vector that
  // is never resized, so no lock is needed and job order survives any scheduling.
  std::vector<std::optional<Result<ColumnStore, IoError>>> slots(jobs.size());
  // execute returns only after parallel_for is done, so the references captured here stay valid
  // and the slots can be read without further waiting.
  load_arena().execute([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, jobs.size()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t i = range.begin(); i != range.end(); ++i) {
                          // An exception leaving the body would cancel the remaining iterations
                          // and be rethrown to the caller. Caught here, it becomes the result of
                          // this one job and the others still run.
                          try {
                            slots[i].emplace(load_raw_column_sidecar(jobs[i], interner));
                          } catch (const std::exception& e) {
                            slots[i].emplace(std::unexpected(IoError::out_of_memory(fmt::format(
                                "decoding {} failed: {}", jobs[i].file.string(), e.what()))));
                          }
                        }
                      });
  });
  std::vector<Result<ColumnStore, IoError>> results;
  results.reserve(jobs.size());
  for (auto& slot : slots) {
    // Every job fills its slot; an empty one is a fault of the pool, reported as the job's error.
    if (!slot) {
      slot.emplace(std::unexpect,
                   IoError::other("internal error: a raw column job produced no result"));
    }
    results.push_back(std::move(*slot));
  }
  return results;
}

Status<IoError> scan_raw_column_sidecars(const std::filesystem::path& dir, DirGraph& graph) {
  const auto columns = dir / "columns";
  if (!sidecar_file_exists(columns)) return {};
  std::error_code ec;
  std::filesystem::directory_iterator it(columns, ec);
  if (ec) return std::unexpected(io_error_of(ec));

  // Without a disk graph there is no slot count, and the largest u32 lets every declared row count
  // through.
  std::uint64_t max_rows = UINT32_MAX;
  if (const DiskGraph* disk = backend_disk_graph(graph.backend)) {
    max_rows = disk->arrays.node_slots.size();
  }
  std::vector<RawColumnJob> jobs;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(io_error_of(ec));
    const bool is_dir = it->is_directory(ec);
    if (ec) return std::unexpected(io_error_of(ec));
    if (!is_dir) continue;
    std::string type_name = utf8_lossy(it->path().filename().native());
    // A type that already has a store keeps it, and its file is not even opened.
    if (backend_column_store_get(graph.backend, InternedKey::of(type_name).value()) != nullptr) {
      continue;
    }
    auto file = it->path() / "columns.zst";
    if (!sidecar_file_exists(file)) continue;
    RawColumnJob job{std::move(type_name), std::move(file), nullptr, {}, max_rows};
    // The name was moved into the job above, so lookups from here on must use job.type_name. A
    // null handle in the table is treated like a missing entry.
    if (const auto found = graph.type_schemas->find(job.type_name);
        found != graph.type_schemas->end() && found->second) {
      job.schema = found->second;
    } else {
      job.schema = std::make_shared<TypeSchema>();
    }
    if (const auto meta = graph.node_type_metadata->find(job.type_name);
        meta != graph.node_type_metadata->end()) {
      job.property_types.insert(meta->second.begin(), meta->second.end());
    }
    jobs.push_back(std::move(job));
  }
  // A failed increment makes the iterator equal to the end iterator, so the loop stops without its
  // body seeing the error. Without this test a partial listing would pass for a complete one.
  if (ec) return std::unexpected(io_error_of(ec));

  auto results = load_raw_column_sidecars(jobs, graph.interner);
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!results[i]) return std::unexpected(std::move(results[i]).error());
    ColumnStore& store = *results[i];
    const auto& type_name = jobs[i].type_name;
    const auto current = graph.type_schemas->find(type_name);
    // Decoding may hand back a schema with added keys, and the key count is what reveals it: 3
    // keys in the graph against 5 in the store replaces the handle, 3 against 3 keeps the graph's
    // own.
    const bool replace = current == graph.type_schemas->end() || !current->second ||
                         !store.schema || current->second->size() != store.schema->size();
    if (replace && store.schema) {
      // The schema table is shared copy-on-write: copy the table, never the schemas.
      if (graph.type_schemas.use_count() > 1) {
        graph.type_schemas = std::make_shared<NameTable<TypeSchemaHandle>>(*graph.type_schemas);
      }
      graph.type_schemas->insert_or_assign(type_name, store.schema);
    }
    // The store is moved from here, so its schema has to be read and published before this step.
    TARNEL_TRY_VOID(backend_column_store_set(graph.backend, InternedKey::of(type_name).value(),
                                             std::make_shared<ColumnStore>(std::move(store))));
  }
  return {};
}

}  // namespace tarnel::engine
