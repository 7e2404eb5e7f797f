#pragma once
// Where JSON text goes. A sink takes the text in pieces (a punctuation byte, a literal, a number's
// text, a run of string bytes that need no escape, one escape sequence) and either appends a piece
// whole or refuses it, appending nothing. One serialization of a record can so be driven into a
// growable buffer, a counter or a capped buffer, and the outcomes agree byte for byte.

#include <string>
#include <string_view>

#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine::json {

using WriteStatus = Status<IoError>;

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends `piece` whole, or refuses it with the sink's failure and appends nothing. An empty
  // piece is always accepted.
  [[nodiscard]] virtual WriteStatus append(std::string_view piece) = 0;
};

// The compact buffer: a growable byte vector that never refuses (also the HTTP body writer's
// target). Starts with room for 128 bytes.
class StringSink final : public ByteSink {
 public:
  StringSink() { bytes_.reserve(128); }
  [[nodiscard]] WriteStatus append(std::string_view piece) override {
    bytes_.append(piece);
    return {};
  }
  [[nodiscard]] const std::string& bytes() const { return bytes_; }
  [[nodiscard]] std::string take() && { return std::move(bytes_); }

 private:
  std::string bytes_;
};

}  // namespace tarnel::engine::json
