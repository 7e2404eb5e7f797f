/*
 * Walks the frame's object with a pull reader, fills the two options as their keys come up and
 * collects the other entries for `deserialize_ws_request`, which needs them all before it can
 * choose a body reader. Every failure leaves through `source.fix`, including those from helpers
 * that are handed buffered values and not the text. The reader calls follow the order of the text:
 * peek, begin_object, the key loop, end_object, end_document.
 */
#include "visual-cli/ws/shared_request.h"

#include <optional>
#include <string>

#include "engine/base/json/decode.h"
#include "engine/base/json/text_source.h"
#include "visual-cli/request/revision_stamp_reader.h"

namespace tarnel::server {

namespace {

constexpr std::string_view kSharedRequestName = "SharedRequest";
constexpr std::string_view kRequestIdKey = "request_id";
constexpr std::string_view kExpectedKey = "expected";

}  // namespace

json::DecodeResult<visual::SharedRequest> deserialize_shared_request(std::string_view text) {
  json::TextSource source(text);
  // A refusal inside the object takes the position where the reader stands when it is found.
  auto fail_inside = [&](json::DecodeError error) -> json::DecodeResult<visual::SharedRequest> {
    return std::unexpected(source.fix(std::move(error)));
  };

  auto kind = source.peek();
  if (!kind) return std::unexpected(source.fix(std::move(kind).error()));
  if (*kind != json::ValueKind::Object) {
    return std::unexpected(
        source.fix(json::refuse_type(source, json::expect::record(kSharedRequestName))));
  }
  if (auto st = source.begin_object(); !st)
    return std::unexpected(source.fix(std::move(st).error()));

  visual::SharedRequest out;
  // Separate flags are needed because a null value leaves its option empty yet still counts as
  // seen: `{"request_id":null,"request_id":"a"}` is refused as a duplicate.
  bool seen_request_id = false;
  bool seen_expected = false;
  json::Content::Entries entries;
  while (true) {
    auto key = source.next_key();
    if (!key) return fail_inside(std::move(key).error());
    // An empty inner optional means the object has no further key; a read failure was already
    // caught by the outer check.
    if (!*key) break;
    if (**key == kRequestIdKey) {
      if (seen_request_id) return fail_inside(json::duplicate_field(kRequestIdKey));
      seen_request_id = true;
      auto id = json::decode<std::optional<std::string>>(source);
      if (!id) return fail_inside(std::move(id).error());
      out.options.request_id = std::move(*id);
      continue;
    }
    if (**key == kExpectedKey) {
      if (seen_expected) return fail_inside(json::duplicate_field(kExpectedKey));
      seen_expected = true;
      auto value = source.buffer();
      if (!value) return fail_inside(std::move(value).error());
      if (value->is_null()) continue;
      auto stamp = deserialize_revision_stamp_from_content(*value);
      if (!stamp) return fail_inside(std::move(stamp).error());
      out.options.expected = std::move(*stamp);
      continue;
    }
    std::string name(**key);
    auto value = source.buffer();
    if (!value) return fail_inside(std::move(value).error());
    entries.emplace_back(std::move(name), std::move(*value));
  }
  if (auto st = source.end_object(); !st) return std::unexpected(source.fix(std::move(st).error()));

  // This runs before the check for trailing text, so `{} x` is reported as a missing "type" and
  // not as trailing characters.
  auto request = deserialize_ws_request(std::move(entries));
  if (!request) return std::unexpected(source.fix(std::move(request).error()));
  out.request = std::move(*request);

  if (auto st = source.end_document(); !st)
    return std::unexpected(source.fix(std::move(st).error()));
  return out;
}

}  // namespace tarnel::server
