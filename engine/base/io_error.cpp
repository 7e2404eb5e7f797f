/*
 * Turns an errno value into a kind for code to branch on plus a message for people, and adds
 * context to that message without changing the kind.
 */
#include "engine/base/io_error.h"

#include <cstring>

#include <fmt/format.h>

namespace tarnel::engine {

IoError IoError::from_errno(int err) {
  IoErrorKind kind = IoErrorKind::Other;
  // An unlisted errno stays `Other`; its number still reaches the message.
  switch (err) {
    case ENOENT: kind = IoErrorKind::NotFound; break;
    case EACCES:
    case EPERM: kind = IoErrorKind::PermissionDenied; break;
    case EEXIST: kind = IoErrorKind::AlreadyExists; break;
    case EINVAL: kind = IoErrorKind::InvalidInput; break;
    case ENOMEM: kind = IoErrorKind::OutOfMemory; break;
    case EINTR: kind = IoErrorKind::Interrupted; break;
    case ENOTSUP: kind = IoErrorKind::Unsupported; break;
    default: break;
  }
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not be `buf`.
  const char* text = strerror_r(err, buf, sizeof buf);
  // `text` may point into `buf`, so it is copied into the message before returning.
  return {kind, fmt::format("{} (os error {})", text, err)};
}

IoError IoError::wrap(std::string_view context, std::string_view path) const {
  return {kind, fmt::format("{} '{}': {}", context, path, message)};
}

}  // namespace tarnel::engine
