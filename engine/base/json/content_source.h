#pragma once
// The source over buffered content or a value tree (see source.h). A value tree is read through
// its content copy with the value-tree rules: variant names only, "fewer elements in array".

#include <vector>

#include "engine/base/json/content.h"
#include "engine/base/json/source.h"

namespace tarnel::engine::json {

class ContentSource final : public Source {
 public:
  // Requires: `root` outlives the source; `kind` is Content or ValueTree.
  ContentSource(const Content& root, InputKind kind) : kind_(kind), next_(&root) {}

  [[nodiscard]] InputKind input_kind() const override { return kind_; }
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
  [[nodiscard]] DecodeStatus end_enum() override { return {}; }
  [[nodiscard]] DecodeError fix(DecodeError error) const override { return error; }

 private:
  struct Frame {
    const Content* container;
    std::size_t index;
  };
  [[nodiscard]] const Content& take();

  InputKind kind_;
  const Content* next_;
  std::vector<Frame> frames_;
};

}  // namespace tarnel::engine::json
