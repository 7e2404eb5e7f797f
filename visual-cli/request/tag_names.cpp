#include "visual-cli/request/tag_names.h"

#include <algorithm>

#include "engine/base/debug_text.h"

namespace tarnel::server {

engine::json::DecodeResult<std::size_t> variant_index_from_bytes(std::span<const std::string> names,
                                                                 std::string_view bytes) {
  const auto it = std::find(names.begin(), names.end(), bytes);
  if (it != names.end()) return static_cast<std::size_t>(it - names.begin());
  return std::unexpected(engine::json::unknown_variant(engine::lossy_utf8(bytes), names));
}

}  // namespace tarnel::server
