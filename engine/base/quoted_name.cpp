/*
 * Decodes the name one character at a time and picks its form in order: the short escapes, then
 * the hex form for what does not print, then the source bytes unchanged.
 */
#include "engine/base/quoted_name.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "engine/base/utf8_characters.h"

namespace tarnel::engine {

namespace {

bool quoted_name_prints(char32_t c) {
  // ICU puts the plain space in U_SPACE_SEPARATOR, so it must be accepted before the switch
  // refuses that category.
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string quoted_name(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out.push_back('"');
  for (std::size_t at = 0; at < name.size();) {
    const TextCharacter character = character_at(name, at);
    switch (character.code_point) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      default:
        if (!quoted_name_prints(character.code_point)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(character.code_point));
        } else if (character.code_point == 0xFFFD) {
          // Spelled out instead of copied, since the source may hold an invalid byte here.
          out += "\xEF\xBF\xBD";
        } else {
          out.append(name.substr(at, character.size));
        }
    }
    at += character.size;
  }
  out.push_back('"');
  return out;
}

}  // namespace tarnel::engine
