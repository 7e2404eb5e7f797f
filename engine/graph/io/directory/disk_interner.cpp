/*
 * Fills a StringInterner from a graph folder's name file. load_disk_interner picks the binary or
 * the JSON form, the matching reader turns it into a plain list of strings, and intern_all stores
 * that list. The file is decoded completely before the first string is interned, so a decoding
 * failure leaves the interner as it was.
 */
#include "engine/graph/io/directory/disk_interner.h"

#include <map>

#include "engine/base/codec/compact_head.h"
#include "engine/base/codec/compact_reader.h"
#include "engine/base/codec/payload_frame.h"
#include "engine/base/json/decode.h"
#include "engine/graph/io/directory/directory_layout.h"
#include "engine/graph/io/directory/disk_sidecars.h"

namespace tarnel::engine {
namespace {

codec::CompactResult<std::vector<std::string>> decode_string_sequence(
    codec::CompactReader& reader) {
  auto count = reader.read_count();
  if (!count) return std::unexpected(count.error());
  std::vector<std::string> out;
  // The reservation takes the bytes left in the payload into account as well as the declared
  // count, which comes from the file. It affects capacity only; the loop still has to read the
  // full count and fails on the first string that cannot be read.
  out.reserve(codec::sequence_reservation(*count, reader.remaining(), codec::kReserveWords));
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto text = reader.read_string();
    if (!text) return std::unexpected(text.error());
    out.push_back(std::move(*text));
  }
  return out;
}

Result<std::vector<std::string>, IoError> read_binary_interner(const std::filesystem::path& path) {
  TARNEL_TRY(const auto bytes,
             read_framed_sidecar(path, codec::framed_payload_head(decode_string_sequence)));
  return codec::decode_disk_sidecar(bytes.payload(), decode_string_sequence);
}

Result<std::vector<std::string>, IoError> read_json_interner(const std::filesystem::path& path) {
  TARNEL_TRY(const std::string text, read_disk_text(path));
  auto parsed = json::decode_text<std::map<std::string, std::string>>(text);
  if (!parsed) return std::unexpected(IoError::invalid_data(parsed.error().text()));
  std::vector<std::string> out;
  out.reserve(parsed->size());
  // The map is ordered by key, so the strings come out in key order and not in the order of the
  // file.
  for (auto& entry : *parsed) out.push_back(std::move(entry.second));
  return out;
}

}  // namespace

Status<IoError> intern_all(const std::vector<std::string>& texts, StringInterner& interner) {
  for (const std::string& text : texts) {
    // Stops at the first refusal; strings stored before it stay in the interner.
    if (auto stored = interner.try_intern(InternedKey::of(text), text); !stored) {
      return std::unexpected(IoError::invalid_data(fmt_engine_error(stored.error())));
    }
  }
  return {};
}

Status<IoError> load_disk_interner(const std::filesystem::path& root, StringInterner& interner) {
  if (const auto binary = root / "interner.bin.zst"; disk_file_exists(binary)) {
    // The choice rests on existence alone: a binary file that fails to decode ends the load here,
    // and `interner.json` is not tried.
    TARNEL_TRY(const auto texts, read_binary_interner(binary));
    return intern_all(texts, interner);
  }
  if (const auto json_file = root / "interner.json"; disk_file_exists(json_file)) {
    TARNEL_TRY(const auto texts, read_json_interner(json_file));
    return intern_all(texts, interner);
  }
  return {};
}

}  // namespace tarnel::engine
