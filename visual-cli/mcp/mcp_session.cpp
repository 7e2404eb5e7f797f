/*
 * Joins four 32-bit draws from the random device, each zero-padded to eight hex digits so that the
 * length is 32 whatever the values.
 */
#include "visual-cli/mcp/mcp_session.h"

#include <fmt/format.h>

#include <cstdint>
#include <random>

namespace tarnel::server {

std::string new_session_id() {
  std::random_device random;
  std::string id;
  for (int i = 0; i < 4; ++i) id += fmt::format("{:08x}", static_cast<std::uint32_t>(random()));
  return id;
}

}  // namespace tarnel::server
