#pragma once
// Packed column stores: a node type's column store persisted as one blob, and its loader.
//
// Blob: u32 column count C (at most 1,000,000), then C records (u16 name length, name, u16 type
// name length, type name, u64 data length D, data), little-endian; bytes after the last record are
// ignored. "__id__" and "__title__" are the id and title columns, "__overflow_offsets__" and
// "__overflow_data__" the overflow sections (overflow.h); any other name is a property column keyed
// by the `InternedKey` of its name.
//
// Column data by type name (byte for byte): "int64" R × 8 values then R null bytes; "int64d" R
// zigzag delta varints then R null bytes; "float64" R × 8; "uniqueid", "date", "datetime" R × 4;
// "bool", "boolean" R bytes; "string" (R + 1) u64 offsets, S text bytes, R null bytes; any other
// name a compact value list (a `Mixed` column). Large parts are spilled to files (spill.h).
//
// Every failure is an I/O error of kind invalid data; errors of another kind are wrapped as
// "invalid packed column store: {}".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/graph/storage/column_store/column_store.h"
#include "engine/graph/storage/column_store/typed_column.h"
#include "engine/graph/storage/mapped/spill.h"
#include "engine/graph/storage/type_schema.h"

namespace tarnel::engine {

inline constexpr std::uint32_t kMaxPackedColumns = 1'000'000;

// The decompressor's head check for a blob (bounded_zstd.h): keeping output stops as soon as the
// last record's data has come out, since bytes after it are ignored, and at once on a column count
// above the limit, which the loader refuses; the rest of the stream is decoded and counted only.
// A blob of more than 65,536 columns is not walked.
[[nodiscard]] codec::HeadVerdict packed_store_head(std::span<const std::uint8_t> blob);

// One column of R rows from its packed data.
[[nodiscard]] Result<TypedColumn, IoError> decode_packed_column(std::string_view type_name,
                                                                std::span<const std::uint8_t> data,
                                                                std::uint32_t row_count,
                                                                const SpillDir& spill_dir,
                                                                std::string_view column_name);

// The column store of a blob: one column per schema key (typed by `column_types`, property name →
// type name), replaced by the blob's columns; keys the schema lacks are appended to a private copy
// of it. Every column is padded to R rows so that no write to a reported row is lost.
[[nodiscard]] Result<ColumnStore, IoError> load_packed_column_store(
    TypeSchemaHandle schema, const std::unordered_map<std::string, std::string>& column_types,
    const StringInterner& interner, std::span<const std::uint8_t> blob, std::uint32_t row_count,
    const SpillDir& spill_dir);

}  // namespace tarnel::engine
