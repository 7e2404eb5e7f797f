#pragma once
// `CoreError`: the one error the viewer core returns to every front end (socket replies, the JSON
// API, the agent tools, the command line, the Python module). Four kinds, in this order:
//
//   Conflict  a `RevisionConflict` (a change named a state that is no longer current); shown as the
//             conflict's message, while its code and stamps stay available for structured replies
//   Load      the engine's I/O error of opening a graph; shown "could not load graph: {}"
//   Query     an engine error of a failed engine call; shown "query failed: {}" with the engine's
//             own text (`fmt_engine_error`), position and hint included
//   Request   a refusal by the viewer core itself; shown as its sentence
//
// No kind adds a full stop or a newline of its own. A value type: copies share the conflict.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "engine/base/engine_error.h"
#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "visual-core/model/revision_stamp.h"

namespace tarnel::visual {

// Fields in this order, which the structured replies keep.
struct RevisionConflict {
  // Machine-readable reason: one of the codes below.
  std::string code;
  // The stamp the caller based its change on.
  RevisionStamp expected;
  // The stamp of the current state.
  RevisionStamp actual;
  // The sentence shown to the user.
  std::string message;

  friend bool operator==(const RevisionConflict&, const RevisionConflict&) = default;
};

inline constexpr std::string_view kRevisionConflictCode = "revision-conflict";
inline constexpr std::string_view kRevisionConflictMessage =
    "shared view changed; refresh and apply the action against the current revision";
inline constexpr std::string_view kPreviewSettingsConflictCode = "preview-settings-conflict";
inline constexpr std::string_view kPreviewSettingsConflictMessage =
    "preview settings or captured state changed; refresh the preview before downloading";
inline constexpr std::string_view kSubsetRevisionConflictCode = "subset-revision-conflict";
inline constexpr std::string_view kSubsetRevisionConflictMessage =
    "visible subset changed; refresh the output preview";

// The conflict of a stale expected stamp: code "revision-conflict" and its message.
[[nodiscard]] RevisionConflict revision_conflict_new(RevisionStamp expected, RevisionStamp actual);

enum class CoreErrorKind : std::uint8_t { Conflict, Load, Query, Request };

class CoreError {
 public:
  [[nodiscard]] static CoreError conflict(RevisionConflict conflict);
  [[nodiscard]] static CoreError load(engine::IoError error);
  [[nodiscard]] static CoreError query(engine::EngineError error);
  [[nodiscard]] static CoreError request(std::string message);

  [[nodiscard]] CoreErrorKind kind() const { return static_cast<CoreErrorKind>(payload_.index()); }

  // The payload of the matching kind, or null.
  [[nodiscard]] const RevisionConflict* as_conflict() const;
  [[nodiscard]] const engine::IoError* as_load() const;
  [[nodiscard]] const engine::EngineError* as_query() const;
  [[nodiscard]] const std::string* as_request() const;

 private:
  using Payload = std::variant<std::shared_ptr<const RevisionConflict>, engine::IoError,
                               engine::EngineError, std::string>;
  explicit CoreError(Payload payload) : payload_(std::move(payload)) {}

  Payload payload_;
};

// The text shown to people and agents (see the kinds above).
[[nodiscard]] std::string core_error_display(const CoreError& error);

// The form used only inside internal-error messages: the kind's name with its payload in
// parentheses, e.g. Conflict(RevisionConflict { code: "revision-conflict", expected: RevisionStamp
// { generation: "g", revision: "1" }, ... }) or Query(<the engine error's debug form>).
[[nodiscard]] std::string core_error_debug(const CoreError& error);

}  // namespace tarnel::visual
