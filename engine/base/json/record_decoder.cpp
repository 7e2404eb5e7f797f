/*
 * Reads and writes a record through a table of field specs whose callbacks take the record as an
 * untyped pointer, so callers must pass the type the specs were built for. add fills the table,
 * and its order sets the order of written members, of array positions and of missing-field checks.
 * decode looks at the kind of the next value and picks the object, object-with-groups or array
 * path. Fields are stored into the record as they are read, so a failed decode can leave it partly
 * filled.
 */
#include "engine/base/json/record_decoder.h"

#include <algorithm>

#include "engine/base/json/content_source.h"

namespace tarnel::engine::json::detail {

// A group has no key of its own, so it stays out of names_, the list used for unknown-field
// messages and the element count.
void RecordCore::add(FieldSpec field) {
  if (field.read_group) {
    has_groups_ = true;
  } else {
    names_.push_back(field.name);
  }
  fields_.push_back(std::move(field));
}

std::string RecordCore::length_text() const {
  const std::size_t n = names_.size();
  return length_prefix_ + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

// The index returned is a position in fields_, and so also in the `seen` flags. Groups are passed
// over, so their keys come back as not found.
std::optional<std::size_t> RecordCore::find(std::string_view key) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (!fields_[i].read_group && fields_[i].name == key) return i;
  }
  return std::nullopt;
}

WriteStatus RecordCore::write(JsonWriter& writer, const void* record) const {
  TARNEL_TRY_VOID(writer.begin_object());
  TARNEL_TRY_VOID(write_members(writer, record));
  return writer.end_object();
}

WriteStatus RecordCore::write_members(JsonWriter& writer, const void* record) const {
  for (const FieldSpec& f : fields_) {
    // A group adds its members straight into the object already open, with no key or braces around
    // them.
    if (f.write_group) {
      TARNEL_TRY_VOID(f.write_group(writer, record));
      continue;
    }
    // A missing writer shows up only when this field's turn comes, after earlier members have gone
    // out.
    if (!f.write) {
      return std::unexpected(IoError::other("no JSON writer for field `" + f.name + "`"));
    }
    TARNEL_TRY_VOID(writer.key(f.name));
    TARNEL_TRY_VOID(f.write(writer, record));
  }
  return {};
}

DecodeStatus RecordCore::decode(Source& source, void* record) const {
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  if (*kind == ValueKind::Object) {
    return has_groups_ ? decode_object_with_groups(source, record) : decode_object(source, record);
  }
  // Groups match by key and array elements have none, so a record with groups is refused in array
  // form.
  if (*kind == ValueKind::Array && !has_groups_) return decode_array(source, record);
  return std::unexpected(refuse_type(source, expected_));
}

// Wraps buffered members as an object and sends them through decode, so the same unknown,
// duplicate and missing rules apply as for text.
DecodeStatus RecordCore::decode_entries(const Content::Entries& entries, void* record) const {
  const Content object(entries);
  ContentSource source(object, InputKind::Content);
  return decode(source, record);
}

// Runs over fields in declared order, so the first missing required one is the one reported. A
// field that is not required and has no default setter keeps the value the record already held.
DecodeStatus RecordCore::finish_missing(const std::vector<bool>& seen, void* record) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const FieldSpec& f = fields_[i];
    if (seen[i] || f.read_group) continue;
    if (f.presence == Presence::Required) return std::unexpected(missing_field(f.name));
    if (f.set_default) f.set_default(record);
  }
  return {};
}

DecodeStatus RecordCore::read_field(std::size_t index, Source& source, void* record) const {
  const FieldSpec& f = fields_[index];
  if (auto st = f.read(source, record); !st) {
    return std::unexpected(std::move(st).error().within(PathSegment::member(f.name)));
  }
  return {};
}

DecodeStatus RecordCore::decode_object(Source& source, void* record) const {
  if (auto st = source.begin_object(); !st) return st;
  std::vector<bool> seen(fields_.size(), false);
  // Every refusal closes the object first, as far as it can, so that the text reader reports the
  // position after it.
  auto fail = [&](DecodeError e) -> DecodeStatus {
    (void)source.end_object();
    return std::unexpected(std::move(e));
  };
  while (true) {
    auto key = source.next_key();
    if (!key) return fail(std::move(key).error());
    if (!*key) break;
    const std::optional<std::size_t> index = find(**key);
    if (!index) {
      if (deny_unknown_) return fail(unknown_field(**key, names_));
      // Made before skip(), because skipping may read further strings and the key's view lasts
      // only until then.
      PathSegment step = PathSegment::member(**key);
      if (auto st = source.skip(); !st) return fail(std::move(st).error().within(std::move(step)));
      continue;
    }
    // A repeated known key is an error, not a case of the last one winning. Repeated unknown keys
    // are not tracked.
    if (seen[*index]) return fail(duplicate_field(fields_[*index].name));
    if (auto st = read_field(*index, source, record); !st) return fail(std::move(st).error());
    seen[*index] = true;
  }
  // Missing fields are checked only once the object is closed, as any member could still have
  // supplied them.
  if (auto st = source.end_object(); !st) return st;
  return finish_missing(seen, record);
}

DecodeStatus RecordCore::decode_object_with_groups(Source& source, void* record) const {
  if (auto st = source.begin_object(); !st) return st;
  std::vector<bool> seen(fields_.size(), false);
  // Keys no plain field claims wait here until the object ends, because a group's members may be
  // scattered among the others.
  Content::Entries leftover;
  auto fail = [&](DecodeError e) -> DecodeStatus {
    (void)source.end_object();
    return std::unexpected(std::move(e));
  };
  while (true) {
    auto key = source.next_key();
    if (!key) return fail(std::move(key).error());
    if (!*key) break;
    const std::optional<std::size_t> index = find(**key);
    if (!index) {
      // Taken as a string first, since buffering the value can invalidate the key's view.
      std::string name(**key);
      auto value = source.buffer();
      if (!value) return fail(std::move(value).error().within(PathSegment::member(name)));
      leftover.emplace_back(std::move(name), std::move(*value));
      continue;
    }
    if (seen[*index]) return fail(duplicate_field(fields_[*index].name));
    if (auto st = read_field(*index, source, record); !st) return fail(std::move(st).error());
    seen[*index] = true;
  }
  if (auto st = source.end_object(); !st) return st;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const FieldSpec& f = fields_[i];
    if (!f.read_group) {
      if (seen[i]) continue;
      if (f.presence == Presence::Required) return std::unexpected(missing_field(f.name));
      if (f.set_default) f.set_default(record);
      continue;
    }
    // The group takes its own keys, in their order, and leaves the rest.
    Content::Entries taken;
    Content::Entries rest;
    // Splits the entries in order: with a, b, c left over and a group naming b, it takes b and
    // leaves a, c. What one group takes is not offered to later ones, while a repeated key goes to
    // the group each time it occurs.
    for (auto& entry : leftover) {
      const bool mine =
          std::find(f.group_names.begin(), f.group_names.end(), entry.first) != f.group_names.end();
      (mine ? taken : rest).push_back(std::move(entry));
    }
    leftover = std::move(rest);
    if (auto st = f.read_group(taken, record); !st) return st;
  }
  // Only now is a key known to belong to nobody. The first one is reported; without deny_unknown_
  // they are dropped.
  if (deny_unknown_ && !leftover.empty()) {
    return std::unexpected(unknown_field(leftover.front().first, names_));
  }
  return {};
}

DecodeStatus RecordCore::decode_array(Source& source, void* record) const {
  if (auto st = source.begin_array(); !st) return st;
  // Counts the elements fully read, which end_array needs on both success and failure.
  std::size_t read = 0;
  auto fail = [&](DecodeError e) -> DecodeStatus {
    (void)source.end_array(read);
    return std::unexpected(std::move(e));
  };
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const FieldSpec& f = fields_[i];
    auto more = source.next_element();
    if (!more) return fail(std::move(more).error());
    if (!*more) {
      // Only Defaulted fields may be absent at the end of an array, which is stricter than
      // finish_missing, where Required alone fails. With three fields and two elements, a third
      // that is not Defaulted reports length 2.
      if (f.presence != Presence::Defaulted) return fail(invalid_length(i, length_text()));
      if (f.set_default) f.set_default(record);
      continue;
    }
    if (auto st = f.read(source, record); !st) {
      return fail(std::move(st).error().within(PathSegment::at_index(i)));
    }
    ++read;
  }
  // Elements past the last field are not read here; closing the array is what deals with them.
  return source.end_array(read);
}

}  // namespace tarnel::engine::json::detail
