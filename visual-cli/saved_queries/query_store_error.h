#pragma once
// `QueryStoreError`: the error of every operation of the saved-query store (store_operations.h,
// store_lock.h).

#include <expected>
#include <string>
#include <string_view>

namespace tarnel::server {

// An operating-system failure (`Io`, its own description in `text`) or a complete sentence for
// the user (`Message`).
struct QueryStoreError {
  enum class Kind { Io, Message };
  Kind kind = Kind::Message;
  std::string text;

  friend bool operator==(const QueryStoreError&, const QueryStoreError&) = default;
};

// As the user reads it: "the saved-query store could not be read: {}" for `Io`, whatever the
// operation was; the sentence itself for `Message`.
[[nodiscard]] std::string query_store_error_text(const QueryStoreError& error);

inline constexpr std::string_view kNoQueryStoreMessage =
    "no saved-query store on this machine: no config directory could be resolved. Set "
    "TARNEL_VISUAL_CONFIG_DIR to a writable directory to enable it.";

template <class T>
using QueryStoreResult = std::expected<T, QueryStoreError>;

}  // namespace tarnel::server
