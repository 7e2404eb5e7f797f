#pragma once
// The JSON pieces of the saved-view and history answers, and the one mapping of a catalog failure
// to an API failure. Every object is a value tree, its keys written in ascending byte order.
//
//   saved_view_entry_value   {"name","saved_at","storage"}: one line of the list, the "saved" of a
//                            save
//   views_error_value        a failure inside a successful answer (a marker that could not be
//                            published): a conflict as its body {"actual","code","expected",
//                            "message"}, anything else {"error": its text}
//   views_limits_value       {"durable":{"max_bytes","max_views"},"max_view_bytes",
//                            "session":{"max_bytes","max_views"}}: the fixed limits a client shows
//   insert_marker_outcome    after a save or delete: "marker_applied", and "stamp" (the published
//                            stamp or null) or "marker_error"
//   request_id_value         the request's id, or null
//   store_io_error_message   `Io` -> `Internal` with the system's text (answered 500); `Message`
//                            -> `Core` with a request error of the sentence (answered 400)

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/json/value_tree.h"
#include "visual-cli/dispatch/dispatch_outcome.h"
#include "visual-cli/views/view_store_error.h"
#include "visual-core/model/saved_view_marker.h"

namespace tarnel::server {

namespace json = engine::json;

[[nodiscard]] json::Value saved_view_entry_value(std::string_view name, std::uint64_t saved_at,
                                                 visual::SavedViewStorage storage);

[[nodiscard]] json::Value views_error_value(const ApiError& error);

[[nodiscard]] json::Value views_limits_value();

void insert_marker_outcome(json::Object& reply,
                           const std::expected<DispatchOutcome, ApiError>& marker);

[[nodiscard]] json::Value request_id_value(const std::optional<std::string>& request_id);

[[nodiscard]] ApiError store_io_error_message(const ViewStoreError& error);

}  // namespace tarnel::server
