#pragma once
// The quoted form of a user's name inside a message ("no saved query named \"q 1\""): readable
// for every printable character, unambiguous for everything else.
//
// Between double quotes: `"` and `\` get a backslash; tab, carriage return and line feed are
// \t \r \n; every other character that does not print (general categories Cc, Cf, Cs, Co, Cn,
// Zl, Zp, and Zs except the space itself) is \u{hex} with its code point in lower-case hex;
// every printable character, é and the space included, is kept as it is. A byte that is not
// valid UTF-8 is written as U+FFFD.
//
// Unlike `quoted_text` (debug_text.h), which escapes control characters only, a name quoted here
// cannot hide a format character, a private-use character or an unusual space from the reader.
// The categories come from ICU. Pure; safe on any thread.

#include <string>
#include <string_view>

namespace tarnel::engine {

[[nodiscard]] std::string quoted_name(std::string_view name);

}  // namespace tarnel::engine
