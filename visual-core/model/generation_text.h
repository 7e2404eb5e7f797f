#pragma once
// `GenerationText`: the generation a node handle carries, held as one immutable text that every
// copy of the handle shares. A view names thousands of nodes of the same session, and its copies
// (the change's private view, the slice, the subset's visible nodes) copy their handles whole: a
// shared text makes such a copy a reference count instead of an allocation, and two handles of the
// same session compare by identity before they compare bytes.
//
// It reads as a `const std::string&` or a `std::string_view` and compares with either; texts made
// from equal bytes on one thread one after another share their storage.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tarnel::visual {

class GenerationText {
 public:
  GenerationText() = default;
  // Implicit, so that a handle is still built from the session's generation as it is.
  GenerationText(std::string_view text);  // NOLINT(google-explicit-constructor)
  GenerationText(const std::string& text) : GenerationText(std::string_view(text)) {}  // NOLINT
  GenerationText(const char* text) : GenerationText(std::string_view(text)) {}         // NOLINT

  [[nodiscard]] const std::string& str() const { return text_ ? *text_ : empty_text(); }
  operator const std::string&() const { return str(); }  // NOLINT
  operator std::string_view() const { return str(); }    // NOLINT
  [[nodiscard]] std::size_t size() const { return str().size(); }
  [[nodiscard]] bool empty() const { return str().empty(); }
  [[nodiscard]] const char* data() const { return str().data(); }
  [[nodiscard]] const char* c_str() const { return str().c_str(); }

  friend bool operator==(const GenerationText& a, const GenerationText& b) {
    return a.text_ == b.text_ || a.str() == b.str();
  }
  friend bool operator==(const GenerationText& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const GenerationText& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const GenerationText& a, const char* b) {
    return a.str() == std::string_view(b);
  }

 private:
  static const std::string& empty_text();

  std::shared_ptr<const std::string> text_;
};

// For fmt and the like.
[[nodiscard]] inline std::string_view format_as(const GenerationText& text) { return text.str(); }

}  // namespace tarnel::visual
