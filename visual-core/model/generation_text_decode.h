#pragma once
// Reading a `GenerationText` from JSON: as a string, with the string's refusals.

#include <expected>
#include <utility>

#include "engine/base/json/decode.h"
#include "visual-core/model/generation_text.h"

namespace tarnel::engine::json {

template <>
struct Decode<visual::GenerationText> {
  static DecodeResult<visual::GenerationText> decode(Source& s) {
    DecodeResult<std::string> text = decode_string(s);
    if (!text) return std::unexpected(std::move(text).error());
    return visual::GenerationText(*text);
  }
};

}  // namespace tarnel::engine::json
