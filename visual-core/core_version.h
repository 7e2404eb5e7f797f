#pragma once
// The viewer core's version, reported to clients in `SessionInfo`, by the agent endpoint's server
// information, by the Python module's `_version()` and by `tarnel-visual -V`.

namespace tarnel::visual {

inline constexpr char kCoreVersion[] = "0.1.12";

}  // namespace tarnel::visual
