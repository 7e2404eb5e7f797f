#include "visual-cli/ws/ws_request.h"

#include <optional>
#include <string>

#include "engine/base/json/content_source.h"
#include "engine/base/json/decode.h"

namespace tarnel::server {

namespace {

constexpr std::string_view kRequestTagKey = "type";

json::DecodeResult<RequestKind> resolve_request_tag(const json::Content& tag) {
  const auto& names = request_kind_names();
  if (tag.kind() == json::ValueKind::String) {
    if (auto kind = request_kind_from_name(tag.as_string())) return *kind;
    const std::vector<std::string> listed(names.begin(), names.end());
    return std::unexpected(json::unknown_variant(tag.as_string(), listed));
  }
  if (tag.kind() == json::ValueKind::Number && tag.as_number().is_u64()) {
    const std::uint64_t index = tag.as_number().u64();
    if (index < names.size()) return static_cast<RequestKind>(index);
    return std::unexpected(json::invalid_value(json::Unexpected::unsigned_integer(index),
                                               json::expect::variant_index(names.size())));
  }
  json::ContentSource source(tag, json::InputKind::Content);
  return std::unexpected(json::refuse_type(source, json::expect::kVariantIdentifier));
}

}  // namespace

json::DecodeResult<Request> deserialize_ws_request(json::Content::Entries entries) {
  std::optional<RequestKind> kind;
  json::Content::Entries body;
  for (auto& entry : entries) {
    if (entry.first != kRequestTagKey) {
      body.push_back(std::move(entry));
      continue;
    }
    if (kind) return std::unexpected(json::duplicate_field(kRequestTagKey));
    auto resolved = resolve_request_tag(entry.second);
    if (!resolved) return std::unexpected(std::move(resolved).error());
    kind = *resolved;
  }
  if (!kind) return std::unexpected(json::missing_field(kRequestTagKey));
  Request request;
  request.kind = *kind;
  if (*kind != RequestKind::Reset) request.body = std::move(body);
  return request;
}

}  // namespace tarnel::server
