#include "engine/graph/storage/mapped/column_files.h"

#include <zstd.h>

#include <fstream>
#include <memory>
#include <vector>

#include <fmt/format.h>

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

Result<std::string, IoError> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(IoError::from_errno(errno == 0 ? ENOENT : errno));
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(IoError::from_errno(errno == 0 ? EIO : errno));
  return out;
}

IoError zstd_error(std::size_t code) {
  return IoError::invalid_data(fmt::format("invalid zstd stream: {}", ZSTD_getErrorName(code)));
}

// Decompresses the whole stream, keeping at most `keep` bytes. `over` reports whether the stream
// produced more than that.
Result<std::string, IoError> decompress_bounded(std::string_view compressed, std::uint64_t keep,
                                                bool& over) {
  std::unique_ptr<ZSTD_DCtx, DctxDeleter> dctx(ZSTD_createDCtx());
  if (!dctx) return std::unexpected(IoError::out_of_memory("cannot create a zstd context"));
  std::string out;
  std::vector<char> chunk(ZSTD_DStreamOutSize());
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  over = false;
  std::size_t last = 1;
  while (in.pos < in.size || last != 0) {
    ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
    last = ZSTD_decompressStream(dctx.get(), &o, &in);
    if (ZSTD_isError(last)) return std::unexpected(zstd_error(last));
    const std::uint64_t room = keep - out.size();
    if (o.pos > room) {
      out.append(chunk.data(), static_cast<std::size_t>(room));
      over = true;
      return out;
    }
    out.append(chunk.data(), o.pos);
    if (in.pos == in.size && o.pos < o.size && last != 0) {
      return std::unexpected(IoError::invalid_data("invalid zstd stream: truncated frame"));
    }
  }
  return out;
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
  TARNEL_TRY(auto compressed, read_whole(compressed_path));
  bool over = false;
  TARNEL_TRY(auto bytes, decompress_bounded(compressed, keep_bytes, over));
  if (over && refuse_beyond) {
    return std::unexpected(
        IoError::invalid_data(fmt::format("decompressed array '{}' exceeds its {} byte bound",
                                          compressed_path.string(), keep_bytes)));
  }
  const std::string name = compressed_path.filename().string();
  const std::string copy_name =
      is_valid_utf8(name) ? std::string(trim_zst_suffix(name)) : std::string("data");
  CacheCopy copy{cache_dir / copy_name, bytes.size()};
  TARNEL_TRY_VOID(write_private_file(copy.path, bytes));
  return copy;
}

}  // namespace column_files_detail
}  // namespace tarnel::engine
