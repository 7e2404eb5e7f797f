#pragma once
// The source over JSON text (see source.h): drives the pull reader and gives every error the line
// and column where the reader stands.

#include <string_view>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/source.h"

namespace tarnel::engine::json {

class TextSource final : public Source {
 public:
  // Requires: `text` outlives the source.
  explicit TextSource(std::string_view text, std::size_t max_depth = kMaxNestingDepth)
      : reader_(text, max_depth) {}

  [[nodiscard]] InputKind input_kind() const override { return InputKind::Text; }
  [[nodiscard]] DecodeResult<ValueKind> peek() override;
  [[nodiscard]] DecodeResult<Scalar> scalar() override;
  [[nodiscard]] DecodeStatus begin_array() override;
  [[nodiscard]] DecodeResult<bool> next_element() override;
  [[nodiscard]] DecodeStatus end_array(std::size_t read) override;
  [[nodiscard]] DecodeStatus begin_object() override;
  [[nodiscard]] DecodeResult<std::optional<std::string_view>> next_key() override;
  [[nodiscard]] DecodeStatus end_object() override;
  [[nodiscard]] DecodeStatus skip() override;
  [[nodiscard]] DecodeResult<Content> buffer() override;
  [[nodiscard]] DecodeResult<EnumHead> enum_head() override;
  [[nodiscard]] DecodeStatus unit() override;
  [[nodiscard]] DecodeStatus end_enum() override;
  [[nodiscard]] DecodeResult<Number> key_integer(std::string_view key, KeyRange range) override;
  [[nodiscard]] DecodeError fix(DecodeError error) const override { return reader_.fix(error); }

  // After the document: nothing but whitespace.
  [[nodiscard]] DecodeStatus end_document() { return reader_.end_document(); }

 private:
  [[nodiscard]] DecodeStatus take_colon();

  Reader reader_;
  // Per open array or object: whether its first element or member is still to come.
  std::vector<bool> first_;
  // A member's key was read and its colon not yet.
  bool colon_pending_ = false;
};

}  // namespace tarnel::engine::json
