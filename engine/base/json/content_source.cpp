/*
 * Walks a content tree as a stream of values. One pointer marks the value to be read next, and a
 * stack of frames remembers each open container with the index of its next child. Stepping to an
 * element or key sets the pointer, and reading a value takes it and clears it, so a decoder
 * alternates between the two. Nothing in the tree is changed.
 */
#include "engine/base/json/content_source.h"

namespace tarnel::engine::json {
namespace {

// Names a value for a refusal. Numbers go through Scalar so that integers and fractions are worded
// by the same code as elsewhere.
Unexpected describe(const Content& c) {
  switch (c.kind()) {
    case ValueKind::Null:
      return Unexpected::null();
    case ValueKind::Bool:
      return Unexpected::boolean(c.as_bool());
    case ValueKind::Number: {
      Scalar s;
      s.kind = ValueKind::Number;
      s.number = c.as_number();
      return s.describe();
    }
    case ValueKind::String:
      return Unexpected::string(c.as_string());
    case ValueKind::Array:
      return Unexpected::sequence();
    case ValueKind::Object:
      break;
  }
  return Unexpected::map();
}

const Content kNull;

}  // namespace

// Hands out the pending value once. With nothing pending it yields a static null, so the reference
// is valid in either case.
const Content& ContentSource::take() {
  const Content* c = next_ != nullptr ? next_ : &kNull;
  next_ = nullptr;
  return *c;
}

DecodeResult<ValueKind> ContentSource::peek() {
  // Nothing is pending right after a container is opened or a value is taken, until the next step
  // sets the pointer.
  if (next_ == nullptr) return std::unexpected(error_message(std::string(syntax::kExpectedValue)));
  return next_->kind();
}

DecodeResult<Scalar> ContentSource::scalar() {
  const Content& c = take();
  Scalar s;
  s.kind = c.kind();
  switch (c.kind()) {
    case ValueKind::Bool:
      s.boolean = c.as_bool();
      break;
    case ValueKind::Number:
      s.number = c.as_number();
      break;
    case ValueKind::String:
      s.text = c.as_string();
      break;
    // Null and containers carry their kind alone, with no payload.
    default:
      break;
  }
  return s;
}

// Call it only after peek has reported an array: the kind is not checked here, and reading the
// elements of another kind throws std::bad_variant_access.
DecodeStatus ContentSource::begin_array() {
  frames_.push_back(Frame{&take(), 0});
  return {};
}

DecodeResult<bool> ContentSource::next_element() {
  if (frames_.empty()) return false;
  Frame& f = frames_.back();
  const auto& elements = f.container->elements();
  if (f.index >= elements.size()) return false;
  // The index moves on when the element is offered, not when it is read, so an element left unread
  // is passed over by the next step.
  next_ = &elements[f.index++];
  return true;
}

DecodeStatus ContentSource::end_array(std::size_t) {
  if (frames_.empty()) return {};
  const Frame f = frames_.back();
  // The frame is popped before the length check, so the outer container is current again even when
  // surplus elements are refused.
  frames_.pop_back();
  const std::size_t size = f.container->elements().size();
  if (f.index >= size) return {};
  if (kind_ == InputKind::ValueTree) {
    return std::unexpected(invalid_length(size, expect::kFewerElementsInArray));
  }
  // With 3 elements of which 2 were offered, the error gives length 3 and an expectation built
  // from 2.
  return std::unexpected(invalid_length(size, expect::elements_in_sequence(f.index)));
}

DecodeStatus ContentSource::begin_object() {
  frames_.push_back(Frame{&take(), 0});
  return {};
}

DecodeResult<std::optional<std::string_view>> ContentSource::next_key() {
  if (frames_.empty()) return std::optional<std::string_view>();
  Frame& f = frames_.back();
  const auto& entries = f.container->entries();
  if (f.index >= entries.size()) return std::optional<std::string_view>();
  const ContentEntry& entry = entries[f.index++];
  next_ = &entry.second;
  // The key is a view into the tree, which has to outlive it.
  return std::optional<std::string_view>(entry.first);
}

DecodeStatus ContentSource::end_object() {
  if (!frames_.empty()) frames_.pop_back();
  return {};
}

DecodeStatus ContentSource::skip() {
  (void)take();
  return {};
}

DecodeResult<Content> ContentSource::buffer() { return take(); }

DecodeResult<EnumHead> ContentSource::enum_head() {
  const Content& c = take();
  if (c.kind() == ValueKind::String) return EnumHead{c.as_string(), false};
  if (c.kind() == ValueKind::Object) {
    if (c.entries().size() != 1) {
      return std::unexpected(invalid_value(Unexpected::map(), expect::kMapWithSingleKey));
    }
    // For {"name": payload} the payload becomes the pending value, and the true in the result
    // tells the caller to decode it next.
    next_ = &c.entries()[0].second;
    return EnumHead{c.entries()[0].first, true};
  }
  return std::unexpected(invalid_type(describe(c), expect::kStringOrMap));
}

DecodeStatus ContentSource::unit() {
  const Content& c = take();
  if (c.is_null()) return {};
  // An empty object also counts as unit in buffered content, but not in a value tree.
  if (kind_ == InputKind::Content && c.kind() == ValueKind::Object && c.entries().empty())
    return {};
  return std::unexpected(invalid_type(describe(c), expect::kUnit));
}

}  // namespace tarnel::engine::json
