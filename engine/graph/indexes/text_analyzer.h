#pragma once
// The analyzer of the text index: a text's terms are its maximal runs of token characters, each
// lower-cased.
//
// A token character is an ASCII letter or digit, or any other character that has the Unicode
// property Alphabetic or the general category Nd, Nl or No. Everything else separates tokens:
// white space, punctuation (apostrophes, hyphens and underscores too), symbols, marks that are not
// Alphabetic, and bytes that are not valid UTF-8. A token is lower-cased one character at a time
// with the full mapping and no context, so one character may become several and a capital sigma
// always becomes a small sigma. There is no length limit, no stop-word list and no stemming.
//
// Pure functions; safe on any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::engine {

// One token: its bytes in the analysed text and, only when lower-casing changes it, its new form.
struct TextToken {
  std::string_view source;
  std::optional<std::string> lowered;

  // The term text: the lowered form when there is one, else the source bytes.
  [[nodiscard]] std::string_view text() const {
    return lowered ? std::string_view(*lowered) : source;
  }
};

// The next token of `text` at or after byte `position`, which is moved past it; nothing (and
// `position` at the end) when no token is left. The token's `source` views `text`.
[[nodiscard]] std::optional<TextToken> text_analyzer_tokens(std::string_view text,
                                                            std::size_t& position);

}  // namespace tarnel::engine
