#include "visual-cli/api/content_disposition.h"

#include <fmt/format.h>

namespace tarnel::server {

namespace {

// The length of the UTF-8 sequence that `lead` opens; 1 for a byte that opens none.
std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

bool attr_char(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  constexpr std::string_view kMarks = "!#$&+-.^_`|~";
  return kMarks.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string content_disposition_attachment(std::string_view file_name) {
  std::string fallback;
  for (std::size_t i = 0; i < file_name.size();) {
    const auto c = static_cast<unsigned char>(file_name[i]);
    if (c < 0x80) {
      fallback += (c <= 0x20 || c > 0x7E || c == '"') ? '_' : static_cast<char>(c);
      ++i;
      continue;
    }
    fallback += '_';
    const std::size_t length = utf8_sequence_length(c);
    std::size_t taken = 1;
    while (taken < length && i + taken < file_name.size() &&
           (static_cast<unsigned char>(file_name[i + taken]) & 0xC0) == 0x80) {
      ++taken;
    }
    i += taken;
  }
  std::string encoded;
  for (const char ch : file_name) {
    const auto c = static_cast<unsigned char>(ch);
    if (attr_char(c)) {
      encoded += ch;
    } else {
      encoded += fmt::format("%{:02X}", c);
    }
  }
  return fmt::format("attachment; filename=\"{}\"; filename*=UTF-8''{}", fallback, encoded);
}

}  // namespace tarnel::server
