// g++ 12 reports the destruction of a failed map decode inside a field reader as freeing a stack
// object (-Wfree-nonheap-object, a known false positive of its middle end); nothing is freed that
// was not allocated.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

#include "engine/graph/records/column_metadata.h"

#include <utility>

#include "engine/base/json/content_source.h"

namespace tarnel::engine::records {

// This record knows only the key "col_type_str". The other spelling, "col_type", is handled by the
// Decode specialisation at the end, which renames the key before using this record.
const json::Record<ColMapEntry>& json_record(json::Tag<ColMapEntry>) {
  static const auto record = json::Record<ColMapEntry>("ColMapEntry")
                                 .required("col_type_str", &ColMapEntry::col_type_str)
                                 .required("key_u64", &ColMapEntry::key_u64)
                                 .required("idx", &ColMapEntry::idx);
  return record;
}

// As with ColMapEntry, the alternative spelling of the type key is dealt with before this record
// sees the object.
const json::Record<FixedColMeta>& json_record(json::Tag<FixedColMeta>) {
  static const auto record = json::Record<FixedColMeta>("FixedColMeta")
                                 .required("col_type_str", &FixedColMeta::col_type_str)
                                 .required("data", &FixedColMeta::data)
                                 .required("nulls", &FixedColMeta::nulls);
  return record;
}

// Has no column type key, so it needs no Decode specialisation for the alias.
const json::Record<StrColMeta>& json_record(json::Tag<StrColMeta>) {
  static const auto record = json::Record<StrColMeta>("StrColMeta")
                                 .required("data", &StrColMeta::data)
                                 .required("offsets", &StrColMeta::offsets)
                                 .required("nulls", &StrColMeta::nulls);
  return record;
}

// The fields stand in the same order as the reads in decode_column_type_meta_compact, which makes
// the two forms easy to compare when a field changes. All are required here, including the
// overflow regions and both kinds of id region, so a type that uses only one kind must still spell
// out the other.
const json::Record<ColumnTypeMeta>& json_record(json::Tag<ColumnTypeMeta>) {
  using C = ColumnTypeMeta;
  static const auto record = json::Record<C>("ColumnTypeMeta")
                                 .required("type_name", &C::type_name)
                                 .required("row_count", &C::row_count)
                                 .required("id_is_string", &C::id_is_string)
                                 .required("id_data", &C::id_data)
                                 .required("id_str_data", &C::id_str_data)
                                 .required("id_str_offsets", &C::id_str_offsets)
                                 .required("id_nulls", &C::id_nulls)
                                 .required("title_data", &C::title_data)
                                 .required("title_offsets", &C::title_offsets)
                                 .required("title_nulls", &C::title_nulls)
                                 .required("col_map", &C::col_map)
                                 .required("fixed_cols", &C::fixed_cols)
                                 .required("str_cols", &C::str_cols)
                                 .required("overflow_data", &C::overflow_data)
                                 .required("overflow_offsets", &C::overflow_offsets)
                                 .required("has_overflow", &C::has_overflow);
  return record;
}

// The start and end values are stored as read; nothing here compares them or adds up the counts.
const json::Record<SegmentSummary>& json_record(json::Tag<SegmentSummary>) {
  using S = SegmentSummary;
  static const auto record = json::Record<S>("SegmentSummary")
                                 .required("segment_id", &S::segment_id)
                                 .required("node_start", &S::node_start)
                                 .required("node_end", &S::node_end)
                                 .required("edge_start", &S::edge_start)
                                 .required("edge_end", &S::edge_end)
                                 .required("node_type_counts", &S::node_type_counts)
                                 .required("conn_types", &S::conn_types);
  return record;
}

// Takes the complete text, whereas parse_segment_summaries_json continues from a source the caller
// already has open.
json::DecodeResult<std::vector<ColumnTypeMeta>> parse_columns_meta_json(std::string_view text) {
  return json::decode_text<std::vector<ColumnTypeMeta>>(text);
}

json::DecodeResult<std::vector<SegmentSummary>> parse_segment_summaries_json(json::Source& in) {
  return json::decode<std::vector<SegmentSummary>>(in);
}

namespace {

// Reads a count and then that many items through read_one. The first failing item ends the read
// with its error and the items before it are dropped; a count of 0 gives an empty vector.
template <class T, class F>
codec::CompactResult<std::vector<T>> read_sequence(codec::CompactReader& in, F&& read_one) {
  TARNEL_TRY(const std::uint64_t count, in.read_count());
  std::vector<T> out;
  // The remaining byte count is a loose ceiling on the items that can follow, as each takes more
  // than one byte: the smallest ColMapEntry takes three, an empty string's length and two varints.
  // This only affects the reservation, since the vector still grows as items arrive.
  out.reserve(codec::sequence_reservation(count, in.remaining(), codec::kReserveValues));
  for (std::uint64_t i = 0; i < count; ++i) {
    TARNEL_TRY(T item, read_one(in));
    out.push_back(std::move(item));
  }
  return out;
}

// Compact items have no names or tags, so exchanging the two u64 reads would still decode but swap
// their values. The "col_type" alias plays no part here because keys are not written.
codec::CompactResult<ColMapEntry> read_col_map_entry(codec::CompactReader& in) {
  ColMapEntry e;
  TARNEL_TRY(e.col_type_str, in.read_string());
  TARNEL_TRY(e.key_u64, in.read_u64());
  TARNEL_TRY(e.idx, in.read_u64());
  return e;
}

// One string followed by two regions, each an offset and a length, so four varints come after the
// string.
codec::CompactResult<FixedColMeta> read_fixed_col(codec::CompactReader& in) {
  FixedColMeta c;
  TARNEL_TRY(c.col_type_str, in.read_string());
  TARNEL_TRY(c.data, decode_region_meta_compact(in));
  TARNEL_TRY(c.nulls, decode_region_meta_compact(in));
  return c;
}

// Three regions in a row, six varints in all, with nothing between them to show where one ends.
codec::CompactResult<StrColMeta> read_str_col(codec::CompactReader& in) {
  StrColMeta c;
  TARNEL_TRY(c.data, decode_region_meta_compact(in));
  TARNEL_TRY(c.offsets, decode_region_meta_compact(in));
  TARNEL_TRY(c.nulls, decode_region_meta_compact(in));
  return c;
}

}  // namespace

// Reads one column type's metadata in wire order. There are no separators, so a field added,
// dropped or moved here shifts the meaning of everything after it. On failure the partly filled
// record is discarded, but the reader has already moved past the bytes it took.
codec::CompactResult<ColumnTypeMeta> decode_column_type_meta_compact(codec::CompactReader& in) {
  ColumnTypeMeta m;
  TARNEL_TRY(m.type_name, in.read_string());
  TARNEL_TRY(m.row_count, in.read_u32());
  TARNEL_TRY(m.id_is_string, in.read_bool());
  // The order of this list is the wire order. All seven regions are read whatever id_is_string
  // says, because the encoding always has room for both kinds of id; skipping the unused ones
  // would misalign the rest.
  for (RegionMeta* region : {&m.id_data, &m.id_str_data, &m.id_str_offsets, &m.id_nulls,
                             &m.title_data, &m.title_offsets, &m.title_nulls}) {
    TARNEL_TRY(*region, decode_region_meta_compact(in));
  }
  TARNEL_TRY(m.col_map, read_sequence<ColMapEntry>(in, read_col_map_entry));
  TARNEL_TRY(m.fixed_cols, read_sequence<FixedColMeta>(in, read_fixed_col));
  TARNEL_TRY(m.str_cols, read_sequence<StrColMeta>(in, read_str_col));
  // The overflow regions come before the flag that tells whether there is overflow, so they have
  // to be read even when it turns out false.
  TARNEL_TRY(m.overflow_data, decode_region_meta_compact(in));
  TARNEL_TRY(m.overflow_offsets, decode_region_meta_compact(in));
  TARNEL_TRY(m.has_overflow, in.read_bool());
  return m;
}

}  // namespace tarnel::engine::records

namespace tarnel::engine::json {
namespace {

// Reads a record whose column type key may be spelled "col_type": an object is buffered, the key
// renamed, and the record decoded from the buffer; arrays and other values go straight through.
template <class T>
DecodeResult<T> decode_with_col_type_alias(Source& in) {
  // The record is used directly because Decode<T>::decode would lead straight back into this
  // function.
  const auto& record = records::json_record(Tag<T>{});
  auto kind = in.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  // Only an object has keys to rename, so other kinds avoid the cost of buffering, and a wrong
  // kind is refused by the record itself.
  if (*kind != ValueKind::Object) return record.decode(in);
  // Takes the whole object out of the source, since a key cannot be renamed in input that is still
  // being streamed.
  auto content = in.buffer();
  if (!content) return std::unexpected(std::move(content).error());
  // For example {"col_type": "x", "key_u64": 1, "idx": 0} becomes {"col_type_str": "x", "key_u64":
  // 1, "idx": 0}. Values and the order of entries stay as they were, and an object that already
  // uses "col_type_str" passes unchanged.
  for (auto& entry : content->entries()) {
    if (entry.first == "col_type") entry.first = "col_type_str";
  }
  ContentSource buffered(*content, InputKind::Content);
  auto value = record.decode(buffered);
  // An error found in the buffered copy may lack a position in the text, so the original source
  // completes it. One that already has a position is passed on as it is.
  if (!value && !value.error().has_position()) {
    return std::unexpected(in.fix(std::move(value).error()));
  }
  return value;
}

}  // namespace

// Applies the alias wherever an entry is decoded through Decode, rather than through its record
// directly.
DecodeResult<records::ColMapEntry> Decode<records::ColMapEntry>::decode(Source& s) {
  return decode_with_col_type_alias<records::ColMapEntry>(s);
}

DecodeResult<records::FixedColMeta> Decode<records::FixedColMeta>::decode(Source& s) {
  return decode_with_col_type_alias<records::FixedColMeta>(s);
}

}  // namespace tarnel::engine::json
