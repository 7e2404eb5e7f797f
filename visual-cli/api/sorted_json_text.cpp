#include "visual-cli/api/sorted_json_text.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/base/json/decode.h"
#include "engine/base/json/text_source.h"

namespace tarnel::server {

namespace {

// One member of an object being rewritten: its key as written (quotes included) in the input, and
// its value as already rewritten into the output.
struct SortedMember {
  std::string_view key;
  std::size_t value_begin;
  std::size_t value_end;
};

// The bytes of a quoted JSON string with its escapes undone, read as the tree reads it.
std::string decoded_key(std::string_view quoted) {
  engine::json::TextSource source(quoted);
  auto text = engine::json::decode_string(source);
  return text ? std::move(*text) : std::string(quoted);
}

bool key_less(std::string_view a, std::string_view b) {
  if (a.find('\\') == std::string_view::npos && b.find('\\') == std::string_view::npos) {
    return a.substr(1, a.size() - 2) < b.substr(1, b.size() - 2);
  }
  return decoded_key(a) < decoded_key(b);
}

bool key_equal(std::string_view a, std::string_view b) {
  if (a.find('\\') == std::string_view::npos && b.find('\\') == std::string_view::npos) {
    return a == b;
  }
  return decoded_key(a) == decoded_key(b);
}

class SortedJsonRewrite {
 public:
  SortedJsonRewrite(std::string& out, std::string_view text) : out_(out), in_(text) {}

  void value(std::size_t depth) {
    if (pos_ >= in_.size()) return;
    switch (in_[pos_]) {
      case '{':
        object(depth);
        return;
      case '[':
        array(depth);
        return;
      case '"': {
        const std::size_t begin = pos_;
        pos_ = string_end(pos_);
        out_.append(in_.substr(begin, pos_ - begin));
        return;
      }
      default: {
        const std::size_t begin = pos_;
        while (pos_ < in_.size() && in_[pos_] != ',' && in_[pos_] != ']' && in_[pos_] != '}') {
          ++pos_;
        }
        out_.append(in_.substr(begin, pos_ - begin));
        return;
      }
    }
  }

 private:
  // The index just past the string that opens at `at`.
  std::size_t string_end(std::size_t at) const {
    std::size_t i = at + 1;
    while (i < in_.size()) {
      const std::size_t next = in_.find_first_of("\"\\", i);
      if (next == std::string_view::npos) return in_.size();
      if (in_[next] == '"') return next + 1;
      i = next + 2;
    }
    return in_.size();
  }

  void array(std::size_t depth) {
    out_.push_back('[');
    ++pos_;
    while (pos_ < in_.size() && in_[pos_] != ']') {
      if (in_[pos_] == ',') {
        out_.push_back(',');
        ++pos_;
        continue;
      }
      const std::size_t before = pos_;
      value(depth + 1);
      if (pos_ == before) return;
    }
    if (pos_ < in_.size()) ++pos_;
    out_.push_back(']');
  }

  // Members are written in place as they are read; an object whose keys came in ascending order,
  // each once (the common case for small records), is then already done. Any other object is put
  // together again from its written members in key order.
  void object(std::size_t depth) {
    const std::size_t out_begin = out_.size();
    const std::size_t first = members_.size();
    bool in_order = true;
    out_.push_back('{');
    ++pos_;
    while (pos_ < in_.size() && in_[pos_] != '}') {
      if (in_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (in_[pos_] != '"') break;
      const std::size_t key_begin = pos_;
      pos_ = string_end(pos_);
      const std::string_view key = in_.substr(key_begin, pos_ - key_begin);
      if (pos_ < in_.size() && in_[pos_] == ':') ++pos_;
      if (members_.size() > first) {
        if (!key_less(members_.back().key, key)) in_order = false;
        out_.push_back(',');
      }
      out_.append(key);
      out_.push_back(':');
      const std::size_t value_begin = out_.size();
      value(depth + 1);
      members_.push_back({key, value_begin, out_.size()});
    }
    if (pos_ < in_.size()) ++pos_;
    if (in_order) {
      out_.push_back('}');
      members_.resize(first);
      return;
    }

    const auto begin = members_.begin() + static_cast<std::ptrdiff_t>(first);
    std::stable_sort(begin, members_.end(), [](const SortedMember& a, const SortedMember& b) {
      return key_less(a.key, b.key);
    });
    if (scratch_.size() <= depth) scratch_.resize(depth + 1);
    std::string& text = scratch_[depth];
    text.clear();
    text.push_back('{');
    bool comma = false;
    for (auto it = begin; it != members_.end(); ++it) {
      // Of equal keys the last written stays.
      if (it + 1 != members_.end() && key_equal(it->key, (it + 1)->key)) continue;
      if (comma) text.push_back(',');
      comma = true;
      text.append(it->key);
      text.push_back(':');
      text.append(out_, it->value_begin, it->value_end - it->value_begin);
    }
    text.push_back('}');
    members_.resize(first);
    out_.resize(out_begin);
    out_.append(text);
  }

  std::string& out_;
  std::string_view in_;
  std::size_t pos_ = 0;
  // The members of every object open on the way down, innermost last.
  std::vector<SortedMember> members_;
  // One assembly buffer per depth, reused by every object at that depth.
  std::vector<std::string> scratch_;
};

}  // namespace

void append_sorted_json(std::string& out, std::string_view text) {
  SortedJsonRewrite rewrite(out, text);
  rewrite.value(0);
}

}  // namespace tarnel::server
