#pragma once
// The Unicode services of the text functions: full case mapping in the root locale (one
// character may become several: ß upper-cases to SS) and the Alphabetic and Numeric character
// classes. Backed by ICU, whose headers stay in the implementation.
//
// Pure functions; safe on any thread.

#include <string>
#include <string_view>

namespace tarnel::engine {

// The whole text upper- or lower-cased with the full mappings of the root locale.
[[nodiscard]] std::string unicode_upper(std::string_view text);
[[nodiscard]] std::string unicode_lower(std::string_view text);

// Appends the full lower-case form of one character, given as its UTF-8 bytes, mapped on its
// own (no context from its neighbours).
void append_character_lower(std::string& out, std::string_view character);

// Whether `c` has the Alphabetic property or is numeric (general category Nd, Nl or No).
[[nodiscard]] bool is_unicode_alphanumeric(char32_t c);

}  // namespace tarnel::engine
