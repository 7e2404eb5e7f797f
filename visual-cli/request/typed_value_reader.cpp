/*
 * Decodes a value whose type is named beside it, written as an object or as a two-element array.
 * The tag is first resolved to an index, and the payload reader switches on that index; list items
 * and map values go back through the whole-value reader, so nesting is plain recursion. An object
 * payload met before its tag is buffered and replayed through a content source. The remaining
 * functions bind these readers to the default form, to buffered content or to a value tree.
 */
#include "visual-cli/request/typed_value_reader.h"

#include <utility>

#include "engine/base/json/content_source.h"
#include "engine/base/json/record_decoder.h"
#include "visual-cli/request/source_readers.h"
#include "visual-cli/request/tag_names.h"

namespace tarnel::server {

using visual::TypedValue;
using visual::TypedValueType;

namespace {

// Counts the tags from the last enumerator, so Map must stay last and the values must run from 0
// without gaps. A type added after Map would be missing from the tag table.
constexpr std::size_t kTypedValueTags = static_cast<std::size_t>(TypedValueType::Map) + 1;

// The point and duration payloads are objects only; their keys follow the record rules.
const json::Record<TypedValue::Point>& typed_point_fields() {
  // Built on the first call and shared by reference afterwards, so decoding many points sets up
  // the field table once.
  static const auto record = json::Record<TypedValue::Point>::variant("TypedValue", "Point")
                                 .required("lat", &TypedValue::Point::lat)
                                 .required("lon", &TypedValue::Point::lon);
  return record;
}

const json::Record<TypedValue::Duration>& typed_duration_fields() {
  static const auto record = json::Record<TypedValue::Duration>::variant("TypedValue", "Duration")
                                 .required("months", &TypedValue::Duration::months)
                                 .required("days", &TypedValue::Duration::days)
                                 .required("seconds", &TypedValue::Duration::seconds);
  return record;
}

// The tag under "type": a name, or a one-key object holding the name over a unit value.
json::DecodeResult<std::size_t> read_typed_tag_entry(json::Source& source,
                                                     const TypedValueForm& form) {
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  // Peeking first gives other kinds the string-or-map text before enum_head is asked to read them.
  if (*kind != json::ValueKind::String && *kind != json::ValueKind::Object) {
    return std::unexpected(json::refuse_type(source, json::expect::kStringOrMap));
  }
  auto head = source.enum_head();
  if (!head) return std::unexpected(std::move(head).error());
  auto tag = variant_index_from_bytes(form.tags, head->name);
  if (!tag) return tag;
  // Set for the object spelling, where {"date": null} gives the same tag as "date". The unit value
  // and the end of the enum must both be consumed here, or the outer key loop would resume inside
  // the inner object.
  if (head->has_value) {
    if (auto st = source.unit(); !st) return std::unexpected(std::move(st).error());
    if (auto st = source.end_enum(); !st) return std::unexpected(std::move(st).error());
  }
  return tag;
}

// An object payload ("point", "duration") read by `record`; any other value is refused with
// "struct variant {type}::{variant}".
template <class V>
json::DecodeResult<TypedValue> read_typed_struct_payload(json::Source& source,
                                                         const json::Record<V>& record,
                                                         const TypedValueForm& form,
                                                         std::string_view variant) {
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  if (*kind != json::ValueKind::Object) {
    return std::unexpected(
        json::refuse_type(source, json::expect::record_variant(form.type_name, variant)));
  }
  auto fields = record.decode(source);
  if (!fields) return std::unexpected(std::move(fields).error());
  return TypedValue{std::move(*fields)};
}

template <class V>
json::DecodeResult<TypedValue> read_typed_text_payload(json::Source& source) {
  // The text is wrapped without being parsed, so "007" under int64 keeps its zeros.
  auto text = json::decode_string(source);
  if (!text) return std::unexpected(std::move(text).error());
  return TypedValue{V{std::move(*text)}};
}

json::DecodeResult<TypedValue::MapEntry> read_typed_map_entry(json::Source& source) {
  auto pair = json::decode<std::pair<std::string, TypedValue>>(source);
  if (!pair) return std::unexpected(std::move(pair).error());
  return TypedValue::MapEntry{std::move(pair->first), std::move(pair->second)};
}

// The source kind that reads a payload held back from `source`.
json::InputKind held_kind(const json::Source& source) {
  // The input kind decides which spellings are accepted, so a replayed value tree must stay one.
  // Everything else becomes Content, under which a nested array form may give its tag as an index.
  return source.input_kind() == json::InputKind::ValueTree ? json::InputKind::ValueTree
                                                           : json::InputKind::Content;
}

}  // namespace

const TypedValueForm& typed_value_form() {
  static const TypedValueForm form = [] {
    TypedValueForm f{"TypedValue", {}, true};
    for (std::size_t i = 0; i < kTypedValueTags; ++i) {
      // Names are added in enumerator order, so a name's position equals its enumerator's value.
      // The casts between index and type in this file depend on that.
      f.tags.emplace_back(visual::typed_value_type_name(static_cast<TypedValueType>(i)));
    }
    return f;
  }();
  return form;
}

// The tag is cast, not looked up, so a form's names must keep the enumerator order and may only
// stop early. The form itself serves the refusal texts and the items of a list.
json::DecodeResult<TypedValue> read_typed_value_payload(json::Source& source, std::size_t tag,
                                                        const TypedValueForm& form) {
  switch (static_cast<TypedValueType>(tag)) {
    case TypedValueType::UniqueId:
      return read_typed_text_payload<TypedValue::UniqueId>(source);
    case TypedValueType::Int64:
      return read_typed_text_payload<TypedValue::Int64>(source);
    case TypedValueType::String:
      return read_typed_text_payload<TypedValue::String>(source);
    case TypedValueType::Date:
      return read_typed_text_payload<TypedValue::Date>(source);
    case TypedValueType::Timestamp:
      return read_typed_text_payload<TypedValue::Timestamp>(source);
    case TypedValueType::Float64: {
      auto v = json::decode_f64(source);
      if (!v) return std::unexpected(std::move(v).error());
      return TypedValue::float64(*v);
    }
    case TypedValueType::Boolean: {
      auto v = json::decode_bool(source);
      if (!v) return std::unexpected(std::move(v).error());
      return TypedValue::boolean(*v);
    }
    case TypedValueType::Point:
      return read_typed_struct_payload(source, typed_point_fields(), form, "Point");
    case TypedValueType::Duration:
      return read_typed_struct_payload(source, typed_duration_fields(), form, "Duration");
    case TypedValueType::Null: {
      auto kind = source.peek();
      if (!kind) return std::unexpected(std::move(kind).error());
      if (*kind != json::ValueKind::Null) {
        return std::unexpected(
            json::refuse_type(source, "unit variant " + form.type_name + "::Null"));
      }
      // Peeking leaves the null in the source; this read consumes it so that the caller continues
      // after the payload.
      if (auto s = source.scalar(); !s) return std::unexpected(std::move(s).error());
      return TypedValue::null();
    }
    case TypedValueType::List: {
      // Items are read under the caller's form, so a nested item accepts the same tags and reports
      // the same type name.
      auto items =
          read_list(source, [&form](json::Source& s) { return read_typed_value_of_form(s, form); });
      if (!items) return std::unexpected(std::move(items).error());
      return TypedValue::list(std::move(*items));
    }
    case TypedValueType::Map: {
      // Entries take no form: decoding the pair reaches read_typed_value through the Decode
      // specialization, so map values follow the default form.
      auto entries = read_list(source, read_typed_map_entry);
      if (!entries) return std::unexpected(std::move(entries).error());
      return TypedValue::map(std::move(*entries));
    }
  }
  // Every case above returns, so this is reached only by an index that matches no enumerator.
  return std::unexpected(json::error_message("typed value tag out of range"));
}

json::DecodeResult<TypedValue> read_typed_value_of_form(json::Source& source,
                                                        const TypedValueForm& form) {
  const std::string expected = json::expect::adjacently_tagged(form.type_name);
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  if (*kind == json::ValueKind::Object) {
    if (auto st = source.begin_object(); !st) return std::unexpected(std::move(st).error());
    // Closes the opened object on the way out and drops the result of doing so, so the caller gets
    // the first error.
    auto fail = [&](json::DecodeError e) -> json::DecodeResult<TypedValue> {
      (void)source.end_object();
      return std::unexpected(std::move(e));
    };
    std::optional<std::size_t> tag;
    std::optional<json::Content> held;
    std::optional<TypedValue> value;
    // Records that "value" was met, whether its payload was decoded or held, so a repeat is a
    // duplicate in both cases.
    bool value_seen = false;
    while (true) {
      auto key = source.next_key();
      if (!key) return fail(std::move(key).error());
      if (!*key) break;
      if (**key == "type") {
        if (tag) return fail(json::duplicate_field("type"));
        auto t = read_typed_tag_entry(source, form);
        if (!t) return fail(std::move(t).error());
        tag = *t;
        // For {"value": "7", "type": "int64"} the text "7" was buffered, the tag now becomes 1,
        // and the replay yields an Int64 holding "7". When "type" comes first, nothing is held.
        if (held) {
          json::ContentSource payload(*held, held_kind(source));
          auto v = read_typed_value_payload(payload, *tag, form);
          if (!v) return fail(std::move(v).error());
          value = std::move(*v);
          held.reset();
        }
      } else if (**key == "value") {
        if (value_seen) return fail(json::duplicate_field("value"));
        value_seen = true;
        if (tag) {
          auto v = read_typed_value_payload(source, *tag, form);
          if (!v) return fail(std::move(v).error());
          value = std::move(*v);
        } else {
          // Without a tag the payload's type is unknown, so the whole value is kept for later.
          auto buffered = source.buffer();
          if (!buffered) return fail(std::move(buffered).error());
          held = std::move(*buffered);
        }
      } else if (auto st = source.skip(); !st) {
        return fail(std::move(st).error());
      }
    }
    // Returned directly, since going through fail would close the object a second time.
    if (auto st = source.end_object(); !st) return std::unexpected(std::move(st).error());
    // Checked before the value, so {} reports "type" as missing. A held payload without a tag is
    // dropped undecoded.
    if (!tag) return std::unexpected(json::missing_field("type"));
    if (value) return std::move(*value);
    // Reached by {"type": "null"} alone; with an explicit null payload the value was already
    // returned above.
    if (form.value_optional_for_null && static_cast<TypedValueType>(*tag) == TypedValueType::Null) {
      return TypedValue::null();
    }
    return std::unexpected(json::missing_field("value"));
  }
  if (*kind == json::ValueKind::Array) {
    if (auto st = source.begin_array(); !st) return std::unexpected(std::move(st).error());
    // Number of elements fully read, which end_array needs on both paths. It is still 1 while the
    // payload is being decoded, so a bad payload closes the array with 1.
    std::size_t read = 0;
    auto fail = [&](json::DecodeError e) -> json::DecodeResult<TypedValue> {
      (void)source.end_array(read);
      return std::unexpected(std::move(e));
    };
    auto first = source.next_element();
    if (!first) return fail(std::move(first).error());
    if (!*first) return fail(json::invalid_length(0, expected));
    auto tag = read_variant_identifier(source, form.tags);
    if (!tag) return fail(std::move(tag).error());
    read = 1;
    auto second = source.next_element();
    if (!second) return fail(std::move(second).error());
    // The optional payload of null applies to the object form only: ["null"] is refused with
    // length 1, while ["null", null] is read.
    if (!*second) return fail(json::invalid_length(1, expected));
    auto value = read_typed_value_payload(source, *tag, form);
    if (!value) return fail(std::move(value).error());
    read = 2;
    // A third element is never asked for here; closing with a count of 2 is what refuses it.
    if (auto st = source.end_array(read); !st) return std::unexpected(std::move(st).error());
    return value;
  }
  return std::unexpected(json::refuse_type(source, expected));
}

json::DecodeResult<TypedValue> read_typed_value(json::Source& source) {
  return read_typed_value_of_form(source, typed_value_form());
}

json::DecodeResult<std::optional<TypedValue>> read_optional_typed_value(json::Source& source) {
  return read_optional(source, read_typed_value);
}

json::DecodeResult<std::vector<TypedValue>> read_typed_value_list(json::Source& source) {
  return read_list(source, read_typed_value);
}

json::DecodeResult<TypedValue> deserialize_typed_value_from_content(const json::Content& content) {
  return read_content(content, read_typed_value);
}

json::DecodeResult<TypedValue> deserialize_typed_value_from_value(const json::Value& value) {
  return read_tree(value, read_typed_value);
}

json::DecodeResult<std::vector<TypedValue>> deserialize_typed_value_list_from_content(
    const json::Content& content) {
  return read_content(content, read_typed_value_list);
}

// For callers that already know the type: the content is the bare payload, with no tag around it.
json::DecodeResult<TypedValue> deserialize_typed_value_payload_from_content(
    TypedValueType type, const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return read_typed_value_payload(source, static_cast<std::size_t>(type), typed_value_form());
}

json::DecodeResult<TypedValue> deserialize_typed_value_payload_from_value(
    TypedValueType type, const json::Value& value) {
  // The tree is converted to content but read as ValueTree, so tree rules still hold, such as
  // refusing an index as an array tag.
  const json::Content content = json::Content::from_value(value);
  json::ContentSource source(content, json::InputKind::ValueTree);
  return read_typed_value_payload(source, static_cast<std::size_t>(type), typed_value_form());
}

json::DecodeResult<TypedValueType> visit_typed_value_type_variant(std::string_view name) {
  auto index = variant_index_from_bytes(typed_value_form().tags, name);
  if (!index) return std::unexpected(std::move(index).error());
  // The index is a valid enumerator because the search ran over the default form's full tag table.
  return static_cast<TypedValueType>(*index);
}

json::DecodeResult<TypedValueType> visit_typed_value_type_variant_bytes(std::string_view bytes) {
  return visit_typed_value_type_variant(bytes);
}

}  // namespace tarnel::server
