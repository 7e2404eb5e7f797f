/*
 * Checks that a tool's named-view arguments and the shared options combine into the expected
 * `visual::NamedView`.
 */
#include "visual-cli/mcp/named_view_args.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/writer.h"

namespace tarnel::server {
namespace named_view_args_tests {
namespace {

namespace json = engine::json;

TEST(NamedViewArgs, MakeTheRoutesRequest) {
  struct Case {
    std::string name;
    NamedViewArgs args;
    SharedOptions options;
    visual::NamedView view;
  };
  // Without options the request carries neither stamp nor id. With them, the revision "007" must
  // keep its zeros, as it is text and not a number, and the quotes in the name must come through
  // unchanged.
  const Case cases[] = {
      {"session store, no stamp",
       {"north", StorageArg::Session},
       {},
       {visual::SavedViewStorage::Session, "north", {}}},
      {"durable store, stamp and id kept as given",
       {"a \"b\"", StorageArg::Durable},
       {ExpectedArg{"g", "007"}, "r1"},
       {visual::SavedViewStorage::Durable, "a \"b\"", {visual::RevisionStamp{"g", "007"}, "r1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = mcp_named_view_args_to_request(c.args, c.options);
    ASSERT_TRUE(view.has_value()) << view.error().message;
    EXPECT_EQ(*view, c.view);
  }
}

}  // namespace
}  // namespace named_view_args_tests
}  // namespace tarnel::server
