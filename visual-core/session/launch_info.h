#pragma once
// `LaunchInfo`: the one JSON line the command line prints on standard output once its server has
// bound its port, so that a script starting the viewer learns where it serves. Members in this
// order: {"url": the viewer's base URL, "port": the bound port, "pid": the process id, "graph": the
// graph label, "mcp": the agent endpoint's URL}; no space, no newline (the caller ends the line).

#include <cstdint>
#include <expected>
#include <string>

#include "visual-core/model/core_error.h"

namespace tarnel::visual {

struct LaunchInfo {
  std::string url;
  std::uint16_t port = 0;
  std::uint32_t pid = 0;
  std::string graph;
  std::string mcp;

  friend bool operator==(const LaunchInfo&, const LaunchInfo&) = default;
};

// The compact JSON text. A writer failure, impossible for this plain data, is the internal error
// "LaunchInfo is plain data and always serializes".
[[nodiscard]] std::expected<std::string, CoreError> launch_info_json(const LaunchInfo& info);

}  // namespace tarnel::visual
