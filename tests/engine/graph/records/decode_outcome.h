#pragma once
// Small helpers of the record decoder tests: decode a text (or a value tree, or buffered content)
// as T and return the error message, or "ok".

#include <string>
#include <string_view>

#include "engine/base/json/decode.h"
#include "engine/base/json/reader.h"

namespace tarnel::engine::records::testing {

enum class Input { Text, Content, ValueTree };

inline const char* input_name(Input input) {
  switch (input) {
    case Input::Text:
      return "text";
    case Input::Content:
      return "content";
    case Input::ValueTree:
      return "value tree";
  }
  return "";
}

template <class T>
json::DecodeResult<T> decode_as(Input input, std::string_view text) {
  if (input == Input::Text) return json::decode_text<T>(text);
  if (input == Input::Content) {
    auto content = json::parse_content(text);
    if (!content) return std::unexpected(content.error());
    return json::decode_content<T>(*content);
  }
  auto tree = json::parse_value(text);
  if (!tree) return std::unexpected(tree.error());
  return json::decode_value<T>(*tree);
}

// The message of the error of decoding `text` as T (without position), or "ok".
template <class T>
std::string message_of(std::string_view text, Input input = Input::Text) {
  auto r = decode_as<T>(input, text);
  if (r) return "ok";
  return r.error().message;
}

// The full text of the error (with position where known), or "ok".
template <class T>
std::string error_text_of(std::string_view text, Input input = Input::Text) {
  auto r = decode_as<T>(input, text);
  if (r) return "ok";
  return r.error().text();
}

}  // namespace tarnel::engine::records::testing
