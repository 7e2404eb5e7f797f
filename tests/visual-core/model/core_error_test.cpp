/*
 * Checks how CoreError wraps its four kinds of failure and turns them into text. A factory per
 * kind stores the payload, kind() and the as_ accessors read it back, and two functions render it:
 * core_error_display for people and core_error_debug with the structure visible. The load case
 * uses an error produced by really opening a missing file, so it follows the engine's own wording.
 * Exact strings are compared, which means that rewording a message in either layer has to be
 * matched here.
 */
#include "visual-core/model/core_error.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/graph/io/open_graph.h"

namespace tarnel::visual {
namespace core_error_tests {
namespace {

TEST(CoreErrorDisplay, ShowsEachKindWithItsOwnText) {
  // Same generation, different revision: the view moved on within one loaded graph.
  const RevisionStamp expected{"1-2-3", "0"};
  const RevisionStamp actual{"1-2-3", "1"};

  // The path must not exist, since the test needs the IoError that a failed open returns.
  const auto missing = engine::open_graph_path("/nonexistent/tarnel-core-error/graph.trn", {});
  ASSERT_FALSE(missing.has_value());
  const engine::IoError load_error = missing.error();
  // The system's own text for a missing file is part of the engine's message.
  ASSERT_NE(load_error.message.find("No such file or directory"), std::string::npos)
      << load_error.message;

  const engine::EngineError syntax =
      engine::EngineError::syntax("Invalid input 'RETRN': expected RETURN", 1, 10);

  struct Case {
    std::string name;
    CoreError error;
    CoreErrorKind kind;
    std::string display;
  };
  // Prefixes depend on the kind: load and query errors put their own words before the engine's
  // text, while conflicts and requests show their message unchanged. The two conflicts share a
  // kind and differ only in code and message.
  const Case cases[] = {
      {"a revision conflict", CoreError::conflict(revision_conflict_new(expected, actual)),
       CoreErrorKind::Conflict,
       "shared view changed; refresh and apply the action against the current revision"},
      {"a subset conflict",
       CoreError::conflict(RevisionConflict{std::string(kSubsetRevisionConflictCode), expected,
                                            actual, std::string(kSubsetRevisionConflictMessage)}),
       CoreErrorKind::Conflict, "visible subset changed; refresh the output preview"},
      {"a missing file", CoreError::load(load_error), CoreErrorKind::Load,
       "could not load graph: " + load_error.message},
      {"a syntax error", CoreError::query(syntax), CoreErrorKind::Query,
       "query failed: Cypher syntax error at line 1, col 10: Invalid input 'RETRN': expected "
       "RETURN"},
      {"an execution error", CoreError::query(engine::EngineError::execution("division by zero")),
       CoreErrorKind::Query, "query failed: Cypher execution error: division by zero"},
      {"a request refusal", CoreError::request("no node type named 'Ghost' in this graph"),
       CoreErrorKind::Request, "no node type named 'Ghost' in this graph"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.kind(), c.kind);
    const std::string shown = core_error_display(c.error);
    EXPECT_EQ(shown, c.display);
    // Fatal on purpose, because back() on an empty string is undefined behavior.
    ASSERT_FALSE(shown.empty());
    // Display text ends without a full stop or line break, so a caller can place it inside a
    // longer line.
    EXPECT_NE(shown.back(), '.');
    EXPECT_NE(shown.back(), '\n');
  }
}

TEST(CoreError, AConflictKeepsItsCodeAndStampsForStructuredReplies) {
  const CoreError error = CoreError::conflict(revision_conflict_new({"g", "3"}, {"g", "4"}));
  // Stops the test before the dereference below if the error is not a conflict.
  ASSERT_NE(error.as_conflict(), nullptr);
  EXPECT_EQ(*error.as_conflict(),
            (RevisionConflict{"revision-conflict",
                              {"g", "3"},
                              {"g", "4"},
                              "shared view changed; refresh and apply the action against the "
                              "current revision"}));
  // Asking for a payload of another kind gives null, so callers can probe one kind after another
  // without checking kind() first.
  EXPECT_EQ(error.as_load(), nullptr);
  EXPECT_EQ(error.as_query(), nullptr);
  EXPECT_EQ(error.as_request(), nullptr);
  // Copies share the conflict.
  const CoreError copy = error;
  // Equal addresses, not just equal contents: copying the error does not duplicate its strings.
  EXPECT_EQ(copy.as_conflict(), error.as_conflict());
}

TEST(CoreErrorDebug, NamesTheKindAndItsPayload) {
  EXPECT_EQ(core_error_debug(CoreError::conflict(revision_conflict_new({"g", "0"}, {"g", "1"}))),
            "Conflict(RevisionConflict { code: \"revision-conflict\", expected: RevisionStamp { "
            "generation: \"g\", revision: \"0\" }, actual: RevisionStamp { generation: \"g\", "
            "revision: \"1\" }, message: \"shared view changed; refresh and apply the action "
            "against the current revision\" })");
  // Quotes and the line break come out escaped, so the debug form stays on one line whatever the
  // request message contains.
  EXPECT_EQ(core_error_debug(CoreError::request("say \"hi\"\n")), "Request(\"say \\\"hi\\\"\\n\")");
  EXPECT_EQ(core_error_debug(CoreError::load(engine::IoError::invalid_data("bad header"))),
            "Load(IoError { kind: InvalidData, message: \"bad header\" })");
  const engine::EngineError syntax = engine::EngineError::syntax("oops", 2, 3);
  // Built from engine_error_debug instead of a literal, so this pins the wrapping and leaves the
  // engine's format to the engine.
  EXPECT_EQ(core_error_debug(CoreError::query(syntax)),
            "Query(" + engine::engine_error_debug(syntax) + ")");
}

}  // namespace
}  // namespace core_error_tests
}  // namespace tarnel::visual
