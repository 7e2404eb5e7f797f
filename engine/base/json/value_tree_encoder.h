#pragma once
// Records into value trees (the sink of replies whose keys are written sorted).
//
//   Result<Value, IoError> tree = json::to_value(record);
//
// Each member the record writes becomes one entry (keys then sorted by bytes); integers stay
// integers, doubles stay doubles, an f32 is widened to a double (0.1f becomes
// 0.10000000149011612), a non-finite float becomes null, an absent optional null. Fails only when
// a member has no writer.

#include <limits>

#include "engine/base/json/record_decoder.h"
#include "engine/base/json/text_source.h"

namespace tarnel::engine::json {

template <class T>
[[nodiscard]] Result<Value, IoError> to_value(const T& value) {
  StringSink sink;
  JsonWriter writer(sink);
  writer.set_widen_f32(true);
  if (auto st = json::encode(writer, value); !st) return std::unexpected(std::move(st).error());
  const std::string text = std::move(sink).take();
  // The text is our own, so its nesting is not limited.
  TextSource source(text, std::numeric_limits<std::size_t>::max());
  auto tree = json::decode<Value>(source);
  if (!tree) return std::unexpected(IoError::other(tree.error().text()));
  return std::move(*tree);
}

}  // namespace tarnel::engine::json
