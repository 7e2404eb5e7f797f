#pragma once
// A session's generation: "{pid}-{unix nanoseconds}-{counter}", where the counter is process-wide
// and rises by one for each session built. Two sessions of one process never share a generation
// (even within one nanosecond), and a session built after a restart never matches a stamp or
// handle of the old one. Thread-safe.

#include <string>

namespace tarnel::visual {

[[nodiscard]] std::string session_generation_new();

}  // namespace tarnel::visual
