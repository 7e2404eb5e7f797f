#pragma once
// The message kinds of the binary channel and its fixed constants, which the browser client reads
// under the same names (PROTOCOL_VERSION, HEADER_BYTES, FLAG_TERMINAL, CHUNK_TARGET_BYTES).
//
// Codes 8, 11, 13, 14, 15 and 16 belong to the table and the client still decodes them, but this
// server never emits them: slices, compactions, focus and layout travel inside SHARED_UPDATE.

#include <cstdint>

namespace tarnel::visual {

inline constexpr std::uint32_t kProtocolVersion = 10;
inline constexpr std::uint32_t kHeaderBytes = 24;
inline constexpr std::uint32_t kFlagTerminal = 1;
inline constexpr std::uint64_t kChunkTargetBytes = 524'288;

enum class MessageType : std::uint32_t {
  MetaGraphMeta = 1,     // JSON MetaGraphMeta
  Points = 2,            // chunk of f32 positions, x then y per slot
  Links = 3,             // chunk of f32 slot numbers, source then target per link
  SessionInfo = 4,       // JSON SessionInfo, one terminal frame
  Error = 5,             // JSON error record
  QueryTable = 6,        // private reply
  ExpansionPreview = 7,  // private reply
  GraphSlice = 8,        // not emitted
  NodeDetail = 9,        // private reply
  SearchResult = 10,     // private reply
  Compaction = 11,       // not emitted
  PropertyStats = 12,    // private reply
  Focus = 13,            // not emitted
  Highlight = 14,        // not emitted
  Appearance = 15,       // not emitted
  Layout = 16,           // not emitted
  Records = 17,          // private reply
  SharedUpdate = 18,     // JSON SharedWireMeta
  FieldDetail = 19,      // private reply
};

}  // namespace tarnel::visual
