#include "engine/graph/storage/mapped/column_files.h"

#include <unistd.h>
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_decompressBound
#include <zstd.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/base/read_file.h"
#include "engine/base/temp_dir.h"
#include "engine/base/utf8.h"

namespace tarnel::engine {

std::string_view trim_zst_suffix(std::string_view name) {
  while (name.ends_with(".zst")) name.remove_suffix(4);
  return name;
}

namespace column_files_detail {
namespace {

struct DctxDeleter {
  void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

IoError zstd_error(std::size_t code) {
  return IoError::invalid_data(fmt::format("invalid zstd stream: {}", ZSTD_getErrorName(code)));
}

IoError beyond_bound(const std::filesystem::path& compressed_path, std::uint64_t bound) {
  return IoError::invalid_data(fmt::format("decompressed array '{}' exceeds its {} byte bound",
                                           compressed_path.string(), bound));
}

// Decompresses the stream into `out` chunk by chunk, keeping at most `keep` bytes; returns the
// bytes kept and sets `over` when the stream produced more than that. Only one chunk of output is
// ever held in memory.
Result<std::uint64_t, IoError> decompress_into(std::string_view compressed, std::uint64_t keep,
                                               PrivateFileWriter& out, bool& over) {
  std::unique_ptr<ZSTD_DCtx, DctxDeleter> dctx(ZSTD_createDCtx());
  if (!dctx) return std::unexpected(IoError::out_of_memory("cannot create a zstd context"));
  std::vector<char> chunk(ZSTD_DStreamOutSize());
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  over = false;
  std::uint64_t kept = 0;
  std::size_t last = 1;
  while (in.pos < in.size || last != 0) {
    ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
    last = ZSTD_decompressStream(dctx.get(), &o, &in);
    if (ZSTD_isError(last)) return std::unexpected(zstd_error(last));
    const std::uint64_t room = keep - kept;
    if (o.pos > room) {
      TARNEL_TRY_VOID(out.append({chunk.data(), static_cast<std::size_t>(room)}));
      over = true;
      return keep;
    }
    TARNEL_TRY_VOID(out.append({chunk.data(), o.pos}));
    kept += o.pos;
    if (in.pos == in.size && o.pos < o.size && last != 0) {
      return std::unexpected(IoError::invalid_data("invalid zstd stream: truncated frame"));
    }
  }
  return kept;
}

// The exact output of a stream, decompressed a chunk at a time and counted, never kept.
Result<std::uint64_t, IoError> count_output(std::string_view compressed) {
  std::unique_ptr<ZSTD_DCtx, DctxDeleter> dctx(ZSTD_createDCtx());
  if (!dctx) return std::unexpected(IoError::out_of_memory("cannot create a zstd context"));
  std::vector<char> chunk(ZSTD_DStreamOutSize());
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  std::uint64_t total = 0;
  std::size_t last = 1;
  while (in.pos < in.size || last != 0) {
    ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
    last = ZSTD_decompressStream(dctx.get(), &o, &in);
    if (ZSTD_isError(last)) return std::unexpected(zstd_error(last));
    total += o.pos;
    if (in.pos == in.size && o.pos < o.size && last != 0) {
      return std::unexpected(IoError::invalid_data("invalid zstd stream: truncated frame"));
    }
  }
  return total;
}

}  // namespace

bool file_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !ec;
}

Result<CacheCopy, IoError> decompress_to_cache(const std::filesystem::path& compressed_path,
                                               const std::filesystem::path& cache_dir,
                                               std::uint64_t keep_bytes, bool refuse_beyond) {
  TARNEL_TRY_VOID(ensure_private_dir(cache_dir));
  if (!file_exists(compressed_path)) return CacheCopy{};
  TARNEL_TRY(auto compressed, read_whole_file(compressed_path));
  if (refuse_beyond) {
    // A frame header that records more than the bound is refused before any decompressing.
    const unsigned long long recorded =
        ZSTD_getFrameContentSize(compressed.data(), compressed.size());
    if (recorded != ZSTD_CONTENTSIZE_UNKNOWN && recorded != ZSTD_CONTENTSIZE_ERROR &&
        recorded > keep_bytes) {
      return std::unexpected(beyond_bound(compressed_path, keep_bytes));
    }
  }
  if (!refuse_beyond) {
    // Each block of a frame yields at most 128 KiB, and a frame that records its size yields
    // exactly that: a stream that cannot reach the bytes the caller needs is not worth a copy.
    const unsigned long long bound = ZSTD_decompressBound(compressed.data(), compressed.size());
    if (bound != ZSTD_CONTENTSIZE_ERROR && bound < keep_bytes) {
      TARNEL_TRY(const std::uint64_t length, count_output(compressed));
      return CacheCopy{{}, length, true};
    }
  }
  const std::string name = compressed_path.filename().string();
  const std::string copy_name =
      is_valid_utf8(name) ? std::string(trim_zst_suffix(name)) : std::string("data");
  CacheCopy copy{cache_dir / copy_name, 0};
  TARNEL_TRY(auto file, PrivateFileWriter::create(copy.path));
  bool over = false;
  auto kept = decompress_into(compressed, keep_bytes, file, over);
  Status<IoError> done = kept ? file.finish() : Status<IoError>{};
  if (kept && over && refuse_beyond)
    done = std::unexpected(beyond_bound(compressed_path, keep_bytes));
  if (!kept || !done) {
    // A refused stream leaves no partial copy behind.
    (void)file.finish();
    ::unlink(copy.path.c_str());
    return std::unexpected(kept ? std::move(done).error() : std::move(kept).error());
  }
  copy.bytes = *kept;
  return copy;
}

}  // namespace column_files_detail
}  // namespace tarnel::engine
