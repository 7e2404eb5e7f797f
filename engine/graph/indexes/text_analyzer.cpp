/*
 * Cuts the next token out of a text and lower-cases it. Callers start `position` at 0 and pass it
 * back until nothing is returned.
 */
#include "engine/graph/indexes/text_analyzer.h"

#include "engine/base/unicode_text.h"
#include "engine/base/utf8_characters.h"

namespace tarnel::engine {

std::optional<TextToken> text_analyzer_tokens(std::string_view text, std::size_t& position) {
  std::size_t at = position;
  while (at < text.size() && !is_unicode_alphanumeric(character_at(text, at).code_point)) {
    at = character_end(text, at);
  }
  if (at >= text.size()) {
    position = text.size();
    return std::nullopt;
  }
  const std::size_t start = at;
  // Stays empty while no character changes, so such tokens are not copied. In "abCd" the copy
  // starts at C with "ab", then takes "c" and "d".
  std::optional<std::string> lowered;
  std::string mapped;
  while (at < text.size()) {
    const TextCharacter c = character_at(text, at);
    if (!is_unicode_alphanumeric(c.code_point)) break;
    const std::string_view bytes = text.substr(at, c.size);
    mapped.clear();
    append_character_lower(mapped, bytes);
    if (lowered) {
      *lowered += mapped;
    } else if (mapped != bytes) {
      // The first character that changes: the token is copied from here on.
      lowered.emplace(text.substr(start, at - start));
      *lowered += mapped;
    }
    at += c.size;
  }
  // The separator that ended the token is left for the next call to skip.
  position = at;
  return TextToken{text.substr(start, at - start), std::move(lowered)};
}

}  // namespace tarnel::engine
