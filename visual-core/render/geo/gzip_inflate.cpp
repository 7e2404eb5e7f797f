#include "visual-core/render/geo/gzip_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

namespace tarnel::visual {

namespace {

// Ends the zlib stream on every way out.
struct InflateStream {
  z_stream stream{};
  bool open = false;
  ~InflateStream() {
    if (open) inflateEnd(&stream);
  }
};

constexpr std::size_t kInflateChunk = 32 * 1024;

}  // namespace

std::optional<std::string> gzip_inflate(std::span<const std::uint8_t> compressed) {
  InflateStream s;
  // 16 + the largest window: a gzip header and trailer around the deflate data, nothing else.
  if (inflateInit2(&s.stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  s.open = true;
  std::string inflated;
  std::array<unsigned char, kInflateChunk> chunk;
  std::size_t fed = 0;
  for (;;) {
    if (s.stream.avail_in == 0 && fed < compressed.size()) {
      const std::size_t take =
          std::min<std::size_t>(compressed.size() - fed, std::numeric_limits<uInt>::max());
      // zlib reads through a non-const pointer but never writes the input.
      s.stream.next_in = const_cast<Bytef*>(compressed.data() + fed);
      s.stream.avail_in = static_cast<uInt>(take);
      fed += take;
    }
    s.stream.next_out = chunk.data();
    s.stream.avail_out = static_cast<uInt>(chunk.size());
    const int status = inflate(&s.stream, Z_NO_FLUSH);
    inflated.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - s.stream.avail_out);
    if (status == Z_STREAM_END) return inflated;
    if (status == Z_BUF_ERROR && s.stream.avail_in == 0 && fed == compressed.size()) {
      return std::nullopt;  // the input ended inside the member
    }
    if (status != Z_OK && status != Z_BUF_ERROR) return std::nullopt;
  }
}

}  // namespace tarnel::visual
