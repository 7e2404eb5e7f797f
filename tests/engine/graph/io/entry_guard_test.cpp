/*
 * Checks that guard_load hands a callable's own result back unchanged, value or error, and turns
 * whatever the callable throws into an internal IoError, so that no exception reaches the caller.
 */
#include "engine/graph/io/entry_guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace tarnel::engine {
namespace entry_guard_tests {
namespace {

TEST(GuardLoad, PassesResultsThrough) {
  const auto ok = guard_load([]() -> Result<int, IoError> { return 7; });
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 7);
  const auto refused = guard_load(
      []() -> Result<int, IoError> { return std::unexpected(IoError::invalid_data("bad")); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), IoError::invalid_data("bad"));
}

TEST(GuardLoad, TurnsEveryEscapingExceptionIntoAnInternalError) {
  // Running out of memory has its own error kind and a fixed text; what() is not quoted, unlike
  // for the runtime_error below.
  const auto bad_alloc = guard_load([]() -> Result<int, IoError> { throw std::bad_alloc(); });
  ASSERT_FALSE(bad_alloc);
  EXPECT_EQ(bad_alloc.error(),
            IoError::out_of_memory("internal error: out of memory while loading"));

  const auto stream = guard_load(
      []() -> Result<int, IoError> { throw std::runtime_error("basic_filebuf::underflow"); });
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error(), IoError::other("internal error: basic_filebuf::underflow"));

  // An int has no what() to quote, so the message is a fixed one.
  const auto anything = guard_load([]() -> Result<int, IoError> { throw 42; });
  ASSERT_FALSE(anything);
  EXPECT_EQ(anything.error(), IoError::other("internal error: an unknown failure while loading"));
}

}  // namespace
}  // namespace entry_guard_tests
}  // namespace tarnel::engine
