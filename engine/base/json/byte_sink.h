#pragma once
// Where JSON text goes. A sink takes the text in pieces (a punctuation byte, a literal, a number's
// text, a run of string bytes that need no escape, one escape sequence) and either appends a piece
// whole or refuses it, appending nothing. One serialization of a record can so be driven into a
// growable buffer, a counter or a capped buffer, and the outcomes agree byte for byte.
//
// A sink may lend the writer a window: free bytes at `cursor()` up to `room()`, all of which it is
// ready to accept (a sink with a limit never opens its window past the limit). A piece that fits
// the window is copied there without a call into the sink; only a piece that does not fit goes to
// the sink's `overflow`, which refills the window or refuses. A writer may also lay out several
// pieces at once straight into the window and `advance` over them: bytes that fit the window are
// bytes the sink would have accepted one piece at a time.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine::json {

using WriteStatus = Status<IoError>;

class ByteSink {
 public:
  ByteSink() = default;
  // The window points into the sink's own storage: a sink is neither copied nor moved.
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;
  virtual ~ByteSink() = default;

  // Appends `piece` whole, or refuses it with the sink's failure and appends nothing. An empty
  // piece is always accepted.
  [[nodiscard]] WriteStatus append(std::string_view piece) {
    const std::size_t n = piece.size();
    if (n <= room()) [[likely]] {
      if (n != 0) std::memcpy(cursor_, piece.data(), n);
      cursor_ += n;
      return {};
    }
    return overflow(piece);
  }
  // One byte.
  [[nodiscard]] WriteStatus append_byte(char byte) {
    if (cursor_ != end_) [[likely]] {
      *cursor_++ = byte;
      return {};
    }
    return overflow(std::string_view(&byte, 1));
  }

  // The window: `room()` bytes at `cursor()` that the sink accepts; `advance(n)` (n <= room())
  // appends the n bytes written there.
  [[nodiscard]] std::size_t room() const { return static_cast<std::size_t>(end_ - cursor_); }
  [[nodiscard]] char* cursor() { return cursor_; }
  void advance(std::size_t n) { cursor_ += n; }

 protected:
  // Called with a piece larger than the window: appends it whole (and may open a new window) or
  // refuses it, appending nothing.
  [[nodiscard]] virtual WriteStatus overflow(std::string_view piece) = 0;

  // Opens the window [cursor, end); a sink without one keeps both null.
  void set_window(char* cursor, char* end) {
    cursor_ = cursor;
    end_ = end;
  }
  [[nodiscard]] const char* window_cursor() const { return cursor_; }

 private:
  char* cursor_ = nullptr;
  char* end_ = nullptr;
};

// The compact buffer: a growable byte vector that never refuses (also the HTTP body writer's
// target). Starts with room for 128 bytes.
class StringSink final : public ByteSink {
 public:
  StringSink() { open(0, 128); }
  // The text written so far.
  [[nodiscard]] const std::string& bytes() {
    settle();
    return bytes_;
  }
  [[nodiscard]] std::string take() && {
    settle();
    return std::move(bytes_);
  }

 protected:
  [[nodiscard]] WriteStatus overflow(std::string_view piece) override;

 private:
  // Trims the buffer to the text and closes the window (the next piece reopens it).
  void settle();
  // Sizes the buffer to `size` bytes and opens the window after the first `used`.
  void open(std::size_t used, std::size_t size);

  // The text, then the free window up to its size.
  std::string bytes_;
};

}  // namespace tarnel::engine::json
