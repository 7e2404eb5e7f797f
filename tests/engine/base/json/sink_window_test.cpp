// The writer's window (byte_sink.h): pieces that fill it exactly, pieces larger than it, refusals
// at a limit that fall inside it, and the word-wise escape scan.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/ceiling_buffer.h"
#include "engine/base/json/counting_writer.h"
#include "engine/base/json/writer.h"

namespace tarnel::engine::json {
namespace sink_window_test {
namespace {

// The escape rule written out byte by byte, as the reference for the writer's word-wise scan.
std::string sink_window_reference_string(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          out += kDigits[b >> 4];
          out += kDigits[b & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

TEST(SinkWindow, EveryByteAtEveryPositionIsEscapedAsTheRuleSays) {
  for (std::size_t length = 1; length <= 19; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (int b = 0; b < 256; ++b) {
        std::string text(length, 'x');
        text[at] = static_cast<char>(b);
        const std::string expected = sink_window_reference_string(text);
        const std::string value = write_compact([&](JsonWriter& w) { return w.string(text); });
        ASSERT_EQ(value, expected) << "length " << length << " at " << at << " byte " << b;
        const std::string member = write_compact([&](JsonWriter& w) -> WriteStatus {
          TARNEL_TRY_VOID(w.begin_object());
          TARNEL_TRY_VOID(w.field_null("a"));
          TARNEL_TRY_VOID(w.key(text));
          TARNEL_TRY_VOID(w.u64(1));
          return w.end_object();
        });
        ASSERT_EQ(member, "{\"a\":null," + expected + ":1}");
        ASSERT_EQ(json_string_length(text), expected.size());
      }
    }
  }
}

TEST(SinkWindow, StringSinkTakesPiecesThatFillOrPassItsWindow) {
  // The buffer starts with room for 128 bytes: one piece fills it exactly, the next byte reopens
  // it, and a piece of several windows goes in whole.
  const std::string fill(128, 'f');
  const std::string large(1000, 'L');
  StringSink sink;
  ASSERT_TRUE(sink.append(fill));
  ASSERT_TRUE(sink.append_byte('-'));
  ASSERT_TRUE(sink.append(large));
  EXPECT_EQ(sink.bytes(), fill + "-" + large);
  // Reading the text closes the window; writing on reopens it after the text.
  ASSERT_TRUE(sink.append("tail"));
  ASSERT_TRUE(sink.append(""));
  EXPECT_EQ(std::move(sink).take(), fill + "-" + large + "tail");
}

TEST(SinkWindow, CounterCountsAcrossItsScratchAndRefusesAtTheLimit) {
  // 7-byte pieces do not divide the scratch area, so pieces keep straddling its end.
  const std::string piece = "1234567";
  ByteLimitedWriter open(1'000'000);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(open.append(piece));
  EXPECT_EQ(open.count(), 7000u);

  ByteLimitedWriter exact(7000);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(exact.append(piece));
  EXPECT_EQ(exact.count(), 7000u);
  EXPECT_TRUE(exact.append(""));
  const auto past = exact.append_byte('x');
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().message, "serialized value exceeds its 7000 byte limit");
  EXPECT_EQ(exact.count(), 7000u);

  // A piece larger than the whole scratch area is counted without being held.
  ByteLimitedWriter large(5000, 10);
  ASSERT_TRUE(large.append(std::string(4000, 'x')));
  EXPECT_EQ(large.count(), 4010u);
  EXPECT_FALSE(large.append(std::string(991, 'x')));
  EXPECT_EQ(large.count(), 4010u);
  ASSERT_TRUE(large.append(std::string(990, 'x')));
  EXPECT_EQ(large.count(), 5000u);
}

// A record with keys, strings that need escapes, long runs and numbers of every width.
WriteStatus sink_window_record(JsonWriter& w) {
  TARNEL_TRY_VOID(w.begin_object());
  TARNEL_TRY_VOID(w.field_string("name", "plain"));
  TARNEL_TRY_VOID(w.field_string("quoted \"key\"", "tab\there, \x01 and \\"));
  TARNEL_TRY_VOID(w.field_string("long", std::string(600, 'r')));
  TARNEL_TRY_VOID(w.key("items"));
  TARNEL_TRY_VOID(w.begin_array());
  for (std::uint64_t i = 0; i < 40; ++i) {
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(w.field_u64("id", i * 1'000'003));
    TARNEL_TRY_VOID(w.field_i64("delta", -static_cast<std::int64_t>(i) * 77));
    TARNEL_TRY_VOID(w.field_f64("weight", 0.5 * static_cast<double>(i)));
    TARNEL_TRY_VOID(w.field_bool("odd", i % 2 == 1));
    TARNEL_TRY_VOID(w.field_optional_u64("max", std::uint64_t{18'446'744'073'709'551'615u}));
    TARNEL_TRY_VOID(w.end_object());
  }
  TARNEL_TRY_VOID(w.end_array());
  TARNEL_TRY_VOID(w.key("raw"));
  TARNEL_TRY_VOID(w.raw(R"({"already":"json"})"));
  return w.end_object();
}

// At every limit the counter and a buffer without a window (every piece checked on its own) agree:
// the same piece is refused, so the windowed writer kept exactly the bytes of the pieces before it.
TEST(SinkWindow, RefusalAtEveryLimitFallsOnTheSamePiece) {
  const std::string text = write_compact(sink_window_record);
  ASSERT_GT(text.size(), 2000u);
  for (std::uint64_t limit = 0; limit <= text.size() + 1; ++limit) {
    ByteLimitedWriter counter(limit);
    JsonWriter counting(counter);
    const WriteStatus counted = sink_window_record(counting);
    CeilingBuffer buffer(limit);
    JsonWriter buffered(buffer);
    const WriteStatus written = sink_window_record(buffered);
    ASSERT_EQ(counted.has_value(), limit >= text.size()) << limit;
    ASSERT_EQ(written.has_value(), counted.has_value()) << limit;
    ASSERT_EQ(counter.count(), buffer.length()) << limit;
    ASSERT_EQ(buffer.bytes(), text.substr(0, buffer.length())) << limit;
    if (!counted) {
      EXPECT_EQ(counted.error().message, byte_limit_error(limit).message);
    }
  }
}

}  // namespace
}  // namespace sink_window_test
}  // namespace tarnel::engine::json
