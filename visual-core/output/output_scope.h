#pragma once
// Which part of the view a render or an export covers: what the view shows, or every loaded node
// with the relations among them.

#include <cstdint>
#include <string_view>

namespace tarnel::visual {

enum class OutputScope : std::uint8_t { Visible, LoadedInduced };

// "visible", "loaded-induced".
[[nodiscard]] std::string_view output_scope_name(OutputScope scope);

// What the scope holds, the first note of every preview.
[[nodiscard]] std::string_view output_scope_semantics(OutputScope scope);

}  // namespace tarnel::visual
