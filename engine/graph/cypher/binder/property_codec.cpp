/*
 * Translates single values between the caller's text and the graph's form by visiting the codec's
 * variant. Prefix codecs go through a pair of helpers that strip or add the prefix, dictionaries
 * are looked up directly, and both directions of a regex codec share one rewrite, which matches
 * once and passes the captured groups to the template expansion. Every path that does not apply
 * ends in an empty optional, so a caller can tell "no change" from a translated value. Nothing
 * here keeps state between calls.
 */
#include "engine/graph/cypher/binder/property_codec.h"

#include <re2/re2.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/base/number_text.h"
#include "engine/base/overloaded.h"
#include "engine/datatypes/value_text.h"

namespace tarnel::engine::cypher {
namespace {

// With prefix "user:" and type Integer, "user:42" gives the Int64 42; a rest that the number
// reader refuses gives none, not a string. An empty prefix accepts every text.
std::optional<Value> decode_prefix(const PropertyCodec::Prefix& codec, std::string_view text) {
  if (!text.starts_with(codec.prefix)) return std::nullopt;
  const std::string_view rest = text.substr(codec.prefix.size());
  switch (codec.value_type) {
    case PropertyCodec::ValueType::String:
      return Value::string(rest);
    case PropertyCodec::ValueType::Float:
      if (auto x = read_signed_float(rest)) return Value::float64(*x);
      return std::nullopt;
    case PropertyCodec::ValueType::Integer:
      if (auto i = read_signed_integer(rest)) return Value::int64(*i);
      return std::nullopt;
  }
  return std::nullopt;
}

// The cell's kind must fit the declared type exactly, since nothing is converted: an Int64 cell
// under a Float codec gives none.
std::optional<Value> encode_prefix(const PropertyCodec::Prefix& codec, const Value& cell) {
  switch (codec.value_type) {
    case PropertyCodec::ValueType::Integer:
      if (cell.kind() == ValueKind::Int64) {
        return Value::string(codec.prefix + std::to_string(cell.as_int64()));
      }
      // Decoding produces an Int64 for Integer, so a UniqueId written here does not come back as a
      // UniqueId.
      if (cell.kind() == ValueKind::UniqueId) {
        return Value::string(codec.prefix + std::to_string(cell.as_unique_id()));
      }
      return std::nullopt;
    case PropertyCodec::ValueType::Float:
      if (cell.kind() != ValueKind::Float64) return std::nullopt;
      return Value::string(codec.prefix + shortest_float_text(cell.as_float64()));
    case PropertyCodec::ValueType::String:
      if (cell.kind() != ValueKind::String) return std::nullopt;
      return Value::string(codec.prefix + std::string(cell.as_string()));
  }
  return std::nullopt;
}

// The group a template reference names: a number, or a name of the pattern; -1 for none.
int group_index(const re2::RE2& pattern, std::string_view reference) {
  // An empty reference comes from "${}". Without this test it would pass as numeric and yield 0,
  // the whole match.
  if (reference.empty()) return -1;
  bool numeric = true;
  for (char c : reference) numeric = numeric && c >= '0' && c <= '9';
  if (numeric) {
    // More digits than any group count can have name no group.
    if (reference.size() > 6) return -1;
    // Six digits at most keep n below 1000000, so it cannot overflow an int. Zero is valid and
    // names the whole match.
    int n = 0;
    for (char c : reference) n = n * 10 + (c - '0');
    return n <= pattern.NumberOfCapturingGroups() ? n : -1;
  }
  const auto& names = pattern.NamedCapturingGroups();
  const auto it = names.find(std::string(reference));
  return it == names.end() ? -1 : it->second;
}

// `templ` with its group references replaced by the groups' texts.
std::string expand_template(const re2::RE2& pattern, std::string_view templ,
                            const std::vector<re2::StringPiece>& groups) {
  // One pass from left to right. Inserted group text is not scanned again, so a captured "$1"
  // stays as it is.
  std::string out;
  out.reserve(templ.size());
  auto append_group = [&](std::string_view reference) {
    const int g = group_index(pattern, reference);
    if (g < 0) return;
    // `group_index` returns at most the pattern's group count and `groups` has one slot more than
    // that, so the index is in range.
    const re2::StringPiece& piece = groups[static_cast<std::size_t>(g)];
    if (piece.data() != nullptr) out.append(piece.data(), piece.size());
  };
  std::size_t i = 0;
  while (i < templ.size()) {
    const char c = templ[i];
    // A "$" at the very end is copied literally; the same test guarantees that templ[i + 1] exists
    // below.
    if (c != '$' || i + 1 == templ.size()) {
      out += c;
      ++i;
      continue;
    }
    const char next = templ[i + 1];
    if (next == '$') {
      out += '$';
      i += 2;
    } else if (next >= '0' && next <= '9') {
      // Digits are taken greedily: "$12" means group 12, and group 1 followed by the text "2" has
      // to be written "${1}2".
      std::size_t end = i + 1;
      while (end < templ.size() && templ[end] >= '0' && templ[end] <= '9') ++end;
      append_group(templ.substr(i + 1, end - i - 1));
      i = end;
    } else if (next == '{') {
      // Without a closing brace only the "$" is copied, and the scan goes on from "{" as ordinary
      // text.
      const std::size_t close = templ.find('}', i + 2);
      if (close == std::string_view::npos) {
        out += c;
        ++i;
        continue;
      }
      append_group(templ.substr(i + 2, close - i - 2));
      i = close + 1;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// The template's expansion when the leftmost match of `pattern` spans the whole text.
std::optional<Value> whole_text_rewrite(const re2::RE2& pattern, std::string_view templ,
                                        std::string_view text) {
  // RE2 reports -1 groups for a pattern that did not compile.
  const int group_count = pattern.NumberOfCapturingGroups();
  if (group_count < 0) return std::nullopt;
  // Slot 0 receives the whole match; the capturing groups follow from slot 1.
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(group_count) + 1);
  const re2::StringPiece subject(text.data(), text.size());
  if (!pattern.Match(subject, 0, subject.size(), re2::RE2::UNANCHORED, groups.data(),
                     static_cast<int>(groups.size()))) {
    return std::nullopt;
  }
  const re2::StringPiece& whole = groups[0];
  // The groups are views into `subject`, so an equal start and an equal size together mean the
  // match covers the whole text.
  if (whole.data() != subject.data() || whole.size() != subject.size()) return std::nullopt;
  return Value::string(expand_template(pattern, templ, groups));
}

}  // namespace

std::optional<Value> decode_codec_value(const PropertyCodec& codec, const Value& value) {
  if (value.kind() != ValueKind::String) return std::nullopt;
  const std::string_view text = value.as_string();
  return std::visit(Overloaded{
                        [&](const PropertyCodec::Prefix& c) { return decode_prefix(c, text); },
                        [&](const PropertyCodec::Dictionary& c) -> std::optional<Value> {
                          if (c.to_value.empty()) return std::nullopt;
                          // The table is keyed by std::string without a transparent hash, so the
                          // lookup has to build a string.
                          const auto it = c.to_value.find(std::string(text));
                          if (it == c.to_value.end()) return std::nullopt;
                          return value_clone(it->second);
                        },
                        [&](const PropertyCodec::Regex& c) -> std::optional<Value> {
                          if (!c.decode_pattern) return std::nullopt;
                          return whole_text_rewrite(*c.decode_pattern, c.decode_template, text);
                        },
                    },
                    codec.kind);
}

std::optional<Value> encode_result_cell(const PropertyCodec& codec, const Value& cell) {
  return std::visit(Overloaded{
                        [&](const PropertyCodec::Prefix& c) { return encode_prefix(c, cell); },
                        [&](const PropertyCodec::Dictionary& c) -> std::optional<Value> {
                          if (c.to_text.empty()) return std::nullopt;
                          // The cell itself is the key, so no kind test comes first: a cell of any
                          // kind can have an entry.
                          const auto it = c.to_text.find(cell);
                          if (it == c.to_text.end()) return std::nullopt;
                          return Value::string(it->second);
                        },
                        [&](const PropertyCodec::Regex& c) -> std::optional<Value> {
                          if (!c.encode_pattern || cell.kind() != ValueKind::String)
                            return std::nullopt;
                          return whole_text_rewrite(*c.encode_pattern, c.encode_template,
                                                    cell.as_string());
                        },
                    },
                    codec.kind);
}

}  // namespace tarnel::engine::cypher
