#include "visual-cli/mcp_output/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace tarnel::server {

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  const std::uint64_t length = base64_encoded_length(bytes.size());
  // EVP_EncodeBlock writes a terminating zero after its text, hence the one byte of room; it takes
  // an int length, so a large input goes in whole groups of three below that bound, each block's
  // text landing right after the previous one.
  std::string text(length + 1, '\0');
  constexpr std::size_t kBlock = (INT_MAX / 4) / 3 * 3;
  std::size_t in = 0;
  std::size_t out = 0;
  while (in < bytes.size()) {
    const std::size_t take = std::min(kBlock, bytes.size() - in);
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + out),
                                        bytes.data() + in, static_cast<int>(take));
    in += take;
    out += static_cast<std::size_t>(written);
  }
  text.resize(length);
  return text;
}

}  // namespace tarnel::server
