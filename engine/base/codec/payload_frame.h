#pragma once
// The envelopes around compact payloads: the disk sidecar frame and the container-section checks.
//
// A framed disk sidecar, once decompressed, is the 8-byte magic "TRNDSC1\0", a one-byte codec
// version tag (2, the compact encoding) and the payload, which must decode to exactly one record
// with nothing left over. Container sections carry no frame: the container names its codec once,
// and each section is checked by the payload envelope alone. Files written before the frame
// existed are refused with the old-persistence text, never handed to a decoder.
//
// Every failure is an `IoError` of kind invalid data whose text is the whole message.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/base/codec/codec_error.h"
#include "engine/base/codec/compact_reader.h"
#include "engine/base/io_error.h"

namespace tarnel::engine::codec {

inline constexpr std::array<std::uint8_t, 8> kDiskSidecarMagic = {'T', 'R', 'N', 'D',
                                                                  'S', 'C', '1', 0};
// Magic plus codec tag.
inline constexpr std::size_t kDiskSidecarHeaderSize = 9;
// The most bytes of a decompressed sidecar worth keeping: the frame and the largest payload.
inline constexpr std::uint64_t kDiskSidecarCap = kDiskSidecarHeaderSize + kPayloadLimit;

// The refusal of an artefact in the persistence of versions before 0.14; `artefact` names it
// ("unframed disk sidecar", "id_indices.bin v1", ...).
[[nodiscard]] IoError legacy_persistence_error(std::string_view artefact);

// Checks the frame of a decompressed disk sidecar (magic, then size, then tag) and the envelope
// of its payload; returns the kept part of the payload that follows the frame.
// Requires: `file.kept` holds every byte whenever the payload length is within the limit (a
// decompressor capped at `kDiskSidecarCap` keeps that promise), or at least a head that settles
// the payload's decoding (`disk_sidecar_head`).
[[nodiscard]] std::expected<std::span<const std::uint8_t>, IoError> open_disk_sidecar_frame(
    const PayloadBytes& file);

// "disk sidecar payload is undecodable: {}"
[[nodiscard]] IoError sidecar_undecodable_error(const CodecError& error);
// "binary payload envelope is invalid: {}"
[[nodiscard]] IoError section_envelope_error(const CodecError& error);
// "binary deserialization failed: {}"
[[nodiscard]] IoError section_deserialization_error(const CodecError& error);

// Decodes one record with `decode` (a callable taking `CompactReader&` and returning
// `CompactResult<T>`) from `payload`, which must be consumed exactly. `length` is the payload's
// whole length when only its settled head was kept (compact_head.h): trailing bytes are counted
// from it.
template <class Decode>
[[nodiscard]] auto decode_exact(std::span<const std::uint8_t> payload, Decode&& decode,
                                std::uint64_t length)
    -> std::expected<typename std::invoke_result_t<Decode, CompactReader&>::value_type,
                     CodecError> {
  CompactReader reader(payload);
  auto record = std::forward<Decode>(decode)(reader);
  if (!record) return std::unexpected(CodecError::decode_failed(record.error()));
  const std::uint64_t consumed = reader.position();
  if (consumed != length) return std::unexpected(CodecError::trailing_bytes(length - consumed));
  return std::move(*record);
}
template <class Decode>
[[nodiscard]] auto decode_exact(std::span<const std::uint8_t> payload, Decode&& decode) {
  return decode_exact(payload, std::forward<Decode>(decode), payload.size());
}

// The whole decompressed sidecar file, framed, to one record; `file.allocation` is the capacity
// of the buffer that holds it.
template <class Decode>
[[nodiscard]] auto decode_disk_sidecar(const PayloadBytes& file, Decode&& decode)
    -> std::expected<typename std::invoke_result_t<Decode, CompactReader&>::value_type, IoError> {
  auto payload = open_disk_sidecar_frame(file);
  if (!payload) return std::unexpected(std::move(payload).error());
  auto record =
      decode_exact(*payload, std::forward<Decode>(decode), file.length - kDiskSidecarHeaderSize);
  if (!record) return std::unexpected(sidecar_undecodable_error(record.error()));
  return std::move(*record);
}

// A decompressed container section to one record: the envelope, then the exact decode.
template <class Decode>
[[nodiscard]] auto decode_section_payload(const PayloadBytes& section, Decode&& decode)
    -> std::expected<typename std::invoke_result_t<Decode, CompactReader&>::value_type, IoError> {
  if (auto ok = check_payload_envelope(section.length, section.allocation); !ok) {
    return std::unexpected(section_envelope_error(ok.error()));
  }
  auto record = decode_exact(section.kept, std::forward<Decode>(decode), section.length);
  if (!record) return std::unexpected(section_deserialization_error(record.error()));
  return std::move(*record);
}

}  // namespace tarnel::engine::codec
