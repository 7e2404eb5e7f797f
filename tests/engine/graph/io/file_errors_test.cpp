/*
 * Pins the kind and the exact message of two I/O error builders by full string comparison, so a
 * change of wording in either one fails here.
 */
#include "engine/graph/io/file_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tarnel::engine {
namespace file_errors_tests {
namespace {

TEST(IoErrorWithContext, PutsTheActionAndQuotedPathFirstAndKeepsTheKind) {
  // ENOENT supplies the NotFound kind and the system text; the wrapper puts its prefix in front.
  const IoError error = io_error_with_context("opening", "/tmp/x", IoError::from_errno(ENOENT));
  EXPECT_EQ(error.kind, IoErrorKind::NotFound);
  EXPECT_EQ(error.message, "opening '/tmp/x': No such file or directory (os error 2)");
}

TEST(FileTooSmallError, HasItsFixedText) {
  const IoError error = file_too_small_error();
  EXPECT_EQ(error.kind, IoErrorKind::InvalidData);
  EXPECT_EQ(error.message, "File is too small to be a valid tarnel file.");
}

}  // namespace
}  // namespace file_errors_tests
}  // namespace tarnel::engine
