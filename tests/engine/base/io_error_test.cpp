/*
 * Checks how an I/O error is built from an errno value or a fixed cause, and how wrapping adds
 * context to the message.
 */
#include "engine/base/io_error.h"

#include <gtest/gtest.h>

namespace tarnel::engine {
namespace io_error_tests {
namespace {

TEST(IoError, FromErrnoCarriesKindAndOsNumber) {
  const IoError e = IoError::from_errno(ENOENT);
  EXPECT_EQ(e.kind, IoErrorKind::NotFound);
  EXPECT_EQ(e.message, "No such file or directory (os error 2)");
  EXPECT_EQ(IoError::from_errno(EACCES).kind, IoErrorKind::PermissionDenied);
  EXPECT_EQ(IoError::from_errno(EIO).kind, IoErrorKind::Other);
}

TEST(IoError, WrapNamesContextAndPathAndKeepsKind) {
  const IoError inner = IoError::invalid_data("bad magic");
  const IoError outer = inner.wrap("Failed to open", "/g/x.bin");
  // Wrapping puts the context and the quoted path in front of the old message; the kind passes
  // through, so callers can still branch on it.
  EXPECT_EQ(outer.message, "Failed to open '/g/x.bin': bad magic");
  EXPECT_EQ(outer.kind, IoErrorKind::InvalidData);
  EXPECT_EQ(IoError::unexpected_eof().message, "failed to fill whole buffer");
}

}  // namespace
}  // namespace io_error_tests
}  // namespace tarnel::engine
