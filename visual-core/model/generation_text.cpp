#include "visual-core/model/generation_text.h"

namespace tarnel::visual {

GenerationText::GenerationText(std::string_view text) {
  if (text.empty()) return;
  // The last text this thread made: a session's handles are made one after another from the same
  // generation, so they share one storage without a table of every text seen.
  thread_local std::shared_ptr<const std::string> last;
  if (!last || *last != text) last = std::make_shared<const std::string>(text);
  text_ = last;
}

const std::string& GenerationText::empty_text() {
  static const std::string empty;
  return empty;
}

}  // namespace tarnel::visual
