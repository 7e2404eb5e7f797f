#pragma once
// The fixed limits of a session that clients are told about in `SessionInfo`.

#include <cstdint>

namespace tarnel::visual {

// The most nodes one expansion loads into the view.
inline constexpr std::uint32_t kMaxExpansionNodes = 5000;
// The most rows a query table returns.
inline constexpr std::uint32_t kMaxQueryRows = 5000;

}  // namespace tarnel::visual
