/*
 * Maps case and classifies characters, answering ASCII input with plain byte arithmetic and
 * handing the rest to ICU. unicode_upper and unicode_lower pass map_text an ICU mapper and its
 * ASCII counterpart, and map_text picks between them after scanning the text.
 * append_character_lower shares map_into but adds to a string the caller already holds.
 */
#include "engine/base/unicode_text.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>

namespace tarnel::engine {
namespace {

constexpr const char* kRootLocale = "";

using CaseMapper = void (*)(const char*, uint32_t, icu::StringPiece, icu::ByteSink&, icu::Edits*,
                            UErrorCode&);

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    // char may be signed, in which case bytes from 0x80 up would compare as negative without the
    // cast.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// ICU copies ill-formed bytes through unchanged, so the mapping never fails on our texts; should
// it report an error anyway the text stays as it was.
void map_into(std::string& out, std::string_view text, CaseMapper mapper) {
  // `out` may already hold earlier text, so a failed mapping cuts back to this length and not to
  // zero.
  const std::size_t start = out.size();
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  mapper(kRootLocale, 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
         nullptr, status);
  if (U_FAILURE(status)) {
    out.resize(start);
    out += text;
  }
}

std::string map_text(std::string_view text, CaseMapper mapper, char (*ascii)(char)) {
  std::string out;
  // A single non-ASCII byte sends the whole text to ICU, where the length may change; the ASCII
  // path keeps it.
  if (is_ascii(text)) {
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = ascii(text[i]);
    return out;
  }
  map_into(out, text, mapper);
  return out;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string unicode_upper(std::string_view text) {
  return map_text(text, &icu::CaseMap::utf8ToUpper, &ascii_upper);
}

std::string unicode_lower(std::string_view text) {
  return map_text(text, &icu::CaseMap::utf8ToLower, &ascii_lower);
}

void append_character_lower(std::string& out, std::string_view character) {
  if (character.size() == 1) {
    out += ascii_lower(character[0]);
    return;
  }
  // Mapped alone, a capital sigma becomes σ, even where unicode_lower would give the word-final ς.
  map_into(out, character, &icu::CaseMap::utf8ToLower);
}

bool is_unicode_alphanumeric(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(cp);
  // Catches numerals that are not alphabetic, such as ½ and ².
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace tarnel::engine
