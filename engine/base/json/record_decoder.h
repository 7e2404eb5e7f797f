#pragma once
// Records and enumerations, declared once, decoded from every input kind.
//
// Worked example:
//
//   struct RevisionStamp {
//     std::string generation;
//     std::string revision;
//   };
//   struct SubsetFilter {
//     std::string id;
//     bool enabled = true;               // may be left out: keeps the value of SubsetFilter{}
//     std::optional<std::string> note;   // may be left out of the object; in the array form it
//                                        // must be present (null allowed)
//     RevisionStamp stamp;
//   };
//   enum class EdgeDirection { Out, In, Both };
//
//   // Next to the types, in their namespace (found by argument-dependent lookup):
//   inline const json::Record<RevisionStamp>& json_record(json::Tag<RevisionStamp>) {
//     static const auto record = json::Record<RevisionStamp>("RevisionStamp")
//                                    .required("generation", &RevisionStamp::generation)
//                                    .required("revision", &RevisionStamp::revision);
//     return record;
//   }
//   inline const json::Record<SubsetFilter>& json_record(json::Tag<SubsetFilter>) {
//     static const auto record = json::Record<SubsetFilter>("SubsetFilter")
//                                    .required("id", &SubsetFilter::id)
//                                    .defaulted("enabled", &SubsetFilter::enabled)
//                                    .optional("note", &SubsetFilter::note)
//                                    .required("stamp", &SubsetFilter::stamp)
//                                    .deny_unknown_fields();
//     return record;
//   }
//   inline const json::Enum<EdgeDirection>& json_enum(json::Tag<EdgeDirection>) {
//     static const json::Enum<EdgeDirection> e(
//         {{"out", EdgeDirection::Out}, {"in", EdgeDirection::In}, {"both", EdgeDirection::Both}});
//     return e;
//   }
//
//   auto stamp = json::decode_text<RevisionStamp>(R"({"generation":"g","revision":"41"})");
//   auto filters = json::decode_value<std::vector<SubsetFilter>>(tree);
//   json::decode_text<RevisionStamp>(R"({"generation":"g"})").error().text()
//       == "missing field `revision` at line 1 column 18"
//
//   // The same declaration writes the record compactly, members in declaration order (an absent
//   // optional as null, an enumeration as its name), into any sink (encode.h):
//   std::string text = json::write_compact([&](json::JsonWriter& w) {
//     return json::encode(w, stamp); });
//
// Rules (every input kind):
// - Object form: keys compared byte for byte with the field names; a key that names no field is
//   skipped with its value (which must be well-formed), or refused with "unknown field `k`,
//   expected ..." after `deny_unknown_fields()`; a field given twice is refused with "duplicate
//   field `f`" before its second value is read; when the object closes, the first required field in
//   declaration order that was not given is refused with "missing field `f`"; other fields not
//   given keep their defaults (an optional field: absent).
// - Array form: values in declaration order; an array that ends before a field that is not
//   `defaulted` is refused with "invalid length {i}, expected struct Name with N elements" ({i} the
//   index of that field); fields after the end keep their defaults; surplus elements are refused
//   (text: "trailing characters"; content: "invalid length N, expected M elements in sequence";
//   value tree: "invalid length N, expected fewer elements in array").
// - Any other JSON value: "invalid type: {found}, expected struct Name".
// - Flattened groups (`flatten`) read the keys of a record of their own from the same object, after
//   the object closed, in declaration order with the other fields; such a record has no array form.
// - Enumerations without data: the name as a string, or an object whose only key is the name and
//   whose value is null (content also accepts {}); other names fail with "unknown variant `x`,
//   expected one of `a`, `b`, `c`".
// - Error path: an error arising inside a field's value (or inside a skipped or buffered value)
//   records the field's name in `DecodeError::path` as it passes out, an array-form field its
//   position; a refusal of the record itself (missing, duplicate, unknown field) records nothing:
//   json::decode_text<Outer>(R"({"stamp":{"generation":"g"}})").error().text_with_path()
//       == "stamp: missing field `revision` at line 1 column 26"
//
// A `Record` is immutable once built; decoding is a pure function and may run on any thread.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/json/decode.h"
#include "engine/base/json/encode.h"

namespace tarnel::engine::json {

// The lookup tag of `json_record` and `json_enum`.
template <class T>
struct Tag {};

enum class Presence {
  Required,  // must be given, in the object and in the array
  Optional,  // may be left out of the object (absent); must be in the array (null allowed)
  Defaulted  // may be left out of the object and off the end of the array: keeps its default
};

namespace detail {

struct FieldSpec {
  std::string name;
  Presence presence = Presence::Required;
  // Decodes the next value of the source into the field of the record at `record`.
  std::function<DecodeStatus(Source&, void* record)> read;
  // Sets the field's default when it was not given (none: keep the default-constructed value).
  std::function<void(void* record)> set_default;
  // A flattened group: reads its keys from the buffered members left over.
  std::function<DecodeStatus(Content::Entries& leftover, void* record)> read_group;
  std::vector<std::string> group_names;
  // Writes the field's value (none: the type has no writer); a group writes its members.
  std::function<WriteStatus(JsonWriter&, const void* record)> write;
  std::function<WriteStatus(JsonWriter&, const void* record)> write_group;
};

// The type-erased decoder behind `Record<R>`.
class RecordCore {
 public:
  RecordCore(std::string expected, std::string length_prefix)
      : expected_(std::move(expected)), length_prefix_(std::move(length_prefix)) {}

  void add(FieldSpec field);
  void set_last_writer(std::function<WriteStatus(JsonWriter&, const void*)> write) {
    fields_.back().write = std::move(write);
  }
  void deny_unknown_fields() { deny_unknown_ = true; }

  // Decodes the next value of `source` into `record` (default-constructed by the caller).
  [[nodiscard]] DecodeStatus decode(Source& source, void* record) const;
  // Decodes the members of an object given as buffered entries (a flattened group).
  [[nodiscard]] DecodeStatus decode_entries(const Content::Entries& entries, void* record) const;

  // The record as an object, members in declaration order, groups' members in their place.
  [[nodiscard]] WriteStatus write(JsonWriter& writer, const void* record) const;
  [[nodiscard]] WriteStatus write_members(JsonWriter& writer, const void* record) const;

  [[nodiscard]] const std::string& expected() const { return expected_; }
  // "struct Name with N elements"
  [[nodiscard]] std::string length_text() const;
  [[nodiscard]] const std::vector<std::string>& names() const { return names_; }
  // How the own field `name` may be given (none: the record has no such field).
  [[nodiscard]] std::optional<Presence> presence(std::string_view name) const {
    const std::optional<std::size_t> at = find(name);
    return at ? std::optional<Presence>(fields_[*at].presence) : std::nullopt;
  }

 private:
  [[nodiscard]] DecodeStatus decode_object(Source& source, void* record) const;
  [[nodiscard]] DecodeStatus decode_object_with_groups(Source& source, void* record) const;
  [[nodiscard]] DecodeStatus decode_array(Source& source, void* record) const;
  // Reads own field `index`; an error passing out names the field in its path.
  [[nodiscard]] DecodeStatus read_field(std::size_t index, Source& source, void* record) const;
  [[nodiscard]] DecodeStatus finish_missing(const std::vector<bool>& seen, void* record) const;
  [[nodiscard]] std::optional<std::size_t> find(std::string_view key) const;

  std::string expected_;
  std::string length_prefix_;
  std::vector<FieldSpec> fields_;
  std::vector<std::string> names_;  // own field names in declaration order
  bool deny_unknown_ = false;
  bool has_groups_ = false;
};

}  // namespace detail

template <class R>
class Record {
 public:
  // A record named `type_name`: "struct Name", "struct Name with N elements".
  explicit Record(std::string_view type_name)
      : core_(expect::record(type_name), "struct " + std::string(type_name)) {}

  // A variant with named fields of a tagged enumeration: "struct variant Enum::Variant".
  [[nodiscard]] static Record variant(std::string_view enum_name, std::string_view variant_name) {
    return Record(expect::record_variant(enum_name, variant_name),
                  "struct variant " + std::string(enum_name) + "::" + std::string(variant_name));
  }

  template <class T>
  Record& required(std::string_view name, T R::*member) {
    return add(name, Presence::Required, member, {});
  }
  template <class T>
  Record& optional(std::string_view name, std::optional<T> R::*member) {
    return add(name, Presence::Optional, member, {});
  }
  // Keeps the value of a default-constructed R when not given.
  template <class T>
  Record& defaulted(std::string_view name, T R::*member) {
    return add(name, Presence::Defaulted, member, {});
  }
  // Takes `fallback` when not given.
  template <class T, class U>
  Record& defaulted(std::string_view name, T R::*member, U fallback) {
    return add(name, Presence::Defaulted, member,
               [member, fallback = T(std::move(fallback))](void* r) {
                 static_cast<R*>(r)->*member = fallback;
               });
  }
  // A field read by a decoder of its own: `decoder(Source&) -> DecodeResult<T>`.
  template <class T, class F>
  Record& custom(std::string_view name, Presence presence, T R::*member, F decoder) {
    detail::FieldSpec f;
    f.name = std::string(name);
    f.presence = presence;
    f.read = [member, decoder](Source& s, void* r) -> DecodeStatus {
      DecodeResult<T> v = decoder(s);
      if (!v) return std::unexpected(std::move(v).error());
      static_cast<R*>(r)->*member = std::move(*v);
      return {};
    };
    core_.add(std::move(f));
    return *this;
  }
  // As above, written by `encoder(JsonWriter&, const T&) -> WriteStatus`.
  template <class T, class F, class G>
  Record& custom(std::string_view name, Presence presence, T R::*member, F decoder, G encoder) {
    custom(name, presence, member, std::move(decoder));
    core_.set_last_writer([member, encoder](JsonWriter& w, const void* r) -> WriteStatus {
      return encoder(w, static_cast<const R*>(r)->*member);
    });
    return *this;
  }
  // The keys of record G, read from this record's object into `member`.
  template <class G>
  Record& flatten(G R::*member, const Record<G>& group) {
    detail::FieldSpec f;
    f.presence = Presence::Required;
    const detail::RecordCore* core = &group.core();
    f.group_names = core->names();
    f.read_group = [member, core](Content::Entries& taken, void* r) -> DecodeStatus {
      G value{};
      if (auto st = core->decode_entries(taken, &value); !st) return st;
      static_cast<R*>(r)->*member = std::move(value);
      return {};
    };
    f.write_group = [member, core](JsonWriter& w, const void* r) -> WriteStatus {
      return core->write_members(w, &(static_cast<const R*>(r)->*member));
    };
    core_.add(std::move(f));
    return *this;
  }
  Record& deny_unknown_fields() {
    core_.deny_unknown_fields();
    return *this;
  }

  // Writes `record` as an object, members in declaration order.
  [[nodiscard]] WriteStatus write(JsonWriter& writer, const R& record) const {
    return core_.write(writer, &record);
  }

  [[nodiscard]] DecodeResult<R> decode(Source& source) const {
    R record{};
    if (auto st = core_.decode(source, &record); !st) return std::unexpected(std::move(st).error());
    return record;
  }

  [[nodiscard]] const detail::RecordCore& core() const { return core_; }
  [[nodiscard]] const std::string& expected() const { return core_.expected(); }
  [[nodiscard]] std::string length_text() const { return core_.length_text(); }

 private:
  Record(std::string expected, std::string length_prefix)
      : core_(std::move(expected), std::move(length_prefix)) {}

  template <class T>
  Record& add(std::string_view name, Presence presence, T R::*member,
              std::function<void(void*)> set_default) {
    detail::FieldSpec f;
    f.name = std::string(name);
    f.presence = presence;
    f.read = [member](Source& s, void* r) -> DecodeStatus {
      DecodeResult<T> v = json::decode<T>(s);
      if (!v) return std::unexpected(std::move(v).error());
      static_cast<R*>(r)->*member = std::move(*v);
      return {};
    };
    f.set_default = std::move(set_default);
    if constexpr (Encodable<T>) {
      f.write = [member](JsonWriter& w, const void* r) -> WriteStatus {
        return json::encode(w, static_cast<const R*>(r)->*member);
      };
    }
    core_.add(std::move(f));
    return *this;
  }

  detail::RecordCore core_;
};

// An enumeration without data: names in declaration order.
template <class E>
class Enum {
 public:
  Enum(std::initializer_list<std::pair<std::string_view, E>> variants) {
    for (const auto& [name, value] : variants) {
      names_.emplace_back(name);
      values_.push_back(value);
    }
  }

  [[nodiscard]] DecodeResult<E> decode(Source& source) const {
    auto head = source.enum_head();
    if (!head) return std::unexpected(std::move(head).error());
    std::optional<E> value = from_name(head->name);
    if (!value) return std::unexpected(unknown_variant(head->name, names_));
    if (head->has_value) {
      if (auto st = source.unit(); !st) return std::unexpected(std::move(st).error());
      if (auto st = source.end_enum(); !st) return std::unexpected(std::move(st).error());
    }
    return *value;
  }
  [[nodiscard]] std::optional<E> from_name(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == name) return values_[i];
    }
    return std::nullopt;
  }
  // Requires: `value` is one of the declared values.
  [[nodiscard]] std::string_view name(E value) const {
    for (std::size_t i = 0; i < values_.size(); ++i) {
      if (values_[i] == value) return names_[i];
    }
    return {};
  }
  [[nodiscard]] const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
  std::vector<E> values_;
};

template <class T>
concept JsonRecord = requires {
  json_record(Tag<T>{}).decode(std::declval<Source&>());
};
template <class T>
concept JsonEnum = requires {
  json_enum(Tag<T>{}).decode(std::declval<Source&>());
};

template <class T>
requires JsonRecord<T>
struct Decode<T> {
  static DecodeResult<T> decode(Source& s) { return json_record(Tag<T>{}).decode(s); }
};
template <class T>
requires JsonEnum<T>
struct Decode<T> {
  static DecodeResult<T> decode(Source& s) { return json_enum(Tag<T>{}).decode(s); }
};

template <class T>
requires JsonRecord<T>
struct Encode<T> {
  static WriteStatus encode(JsonWriter& w, const T& v) { return json_record(Tag<T>{}).write(w, v); }
};
template <class T>
requires JsonEnum<T>
struct Encode<T> {
  static WriteStatus encode(JsonWriter& w, const T& v) {
    return w.string(json_enum(Tag<T>{}).name(v));
  }
};

}  // namespace tarnel::engine::json
