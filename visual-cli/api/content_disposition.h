#pragma once
// The content-disposition header value of a downloaded file:
//
//   attachment; filename="{fallback}"; filename*=UTF-8''{encoded}
//
// The fallback has one character per character of the name: printable ASCII kept (the backslash
// too), a control, the space, the double quote and anything beyond ASCII "_" (a byte that is not
// UTF-8 counts as one character). The encoded form is the name's UTF-8 bytes with letters, digits
// and ! # $ & + - . ^ _ ` | ~ kept and every other byte written "%XX" (upper-case hex).
//
//   content_disposition_attachment("résumé 1.csv")
//     == "attachment; filename=\"r_sum__1.csv\"; filename*=UTF-8''r%C3%A9sum%C3%A9%201.csv"

#include <string>
#include <string_view>

namespace tarnel::server {

[[nodiscard]] std::string content_disposition_attachment(std::string_view file_name);

}  // namespace tarnel::server
