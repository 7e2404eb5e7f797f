#pragma once
// `ViewStoreError`: the error of every operation of the saved-view catalogs (catalog_store.h,
// catalog_lock.h, session_catalog.h). `Io` is an operating-system failure, `text` being the
// system's own description ("Permission denied (os error 13)"); `Message` is a complete sentence
// for the user, reported as it stands. Callers answer `Io` as a failed task and `Message` as a
// refused request.

#include <expected>
#include <string>

#include "engine/base/io_error.h"

namespace tarnel::server {

struct ViewStoreError {
  enum class Kind { Io, Message };
  Kind kind = Kind::Message;
  std::string text;

  [[nodiscard]] static ViewStoreError io(const engine::IoError& error) {
    return {Kind::Io, error.message};
  }
  [[nodiscard]] static ViewStoreError message(std::string text) {
    return {Kind::Message, std::move(text)};
  }

  friend bool operator==(const ViewStoreError&, const ViewStoreError&) = default;
};

template <class T>
using ViewStoreResult = std::expected<T, ViewStoreError>;

}  // namespace tarnel::server
