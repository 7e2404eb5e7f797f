/*
 * The check and the echo share one predicate and so agree on the boundary: an absent, empty or
 * 128-byte id passes both, while one of 129 bytes is refused and echoed as none.
 */
#include "visual-core/change/request_id_limit.h"

namespace tarnel::visual {

namespace {

bool request_id_fits(const std::optional<std::string>& request_id) {
  return !request_id || request_id->size() <= kRequestIdMaxBytes;
}

}  // namespace

std::expected<void, CoreError> request_id_check(const std::optional<std::string>& request_id) {
  if (!request_id_fits(request_id)) {
    return std::unexpected(CoreError::request(std::string(kRequestIdTooLong)));
  }
  return {};
}

std::optional<std::string> request_id_echo(const std::optional<std::string>& request_id) {
  if (!request_id_fits(request_id)) return std::nullopt;
  return request_id;
}

}  // namespace tarnel::visual
