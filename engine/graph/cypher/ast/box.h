#pragma once
// `Box<T>`: an exclusively owned child on the heap with value semantics. The syntax tree uses it
// where a type contains itself; copying a box copies the child deeply, moving it moves the pointer.
//
// A box always holds a child except after it was moved from. `T` may be incomplete where the box
// is declared; it must be complete where the box is constructed, copied or destroyed.

#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace tarnel::engine::cypher {

template <class T>
class Box {
 public:
  Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit by design
  Box(const Box& other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
  Box(Box&& other) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) {
      std::unique_ptr<T> copy = other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr;
      ptr_ = std::move(copy);
    }
    return *this;
  }
  Box& operator=(Box&& other) noexcept {
    if (this != &other) {
      // Release the old child only after taking the new one: `other` may live inside it.
      std::unique_ptr<T> old = std::move(ptr_);
      ptr_ = std::move(other.ptr_);
    }
    return *this;
  }
  ~Box() = default;

  [[nodiscard]] T& operator*() const { return *ptr_; }
  [[nodiscard]] T* operator->() const { return ptr_.get(); }
  [[nodiscard]] T* get() const { return ptr_.get(); }
  [[nodiscard]] explicit operator bool() const { return ptr_ != nullptr; }

 private:
  std::unique_ptr<T> ptr_;
};

// True when `T` is exactly one of the alternatives of the variant `V`. Tagged unions take their
// alternatives implicitly through this test; asking the variant itself whether it is constructible
// would recurse through the types that contain the union.
template <class T, class V>
struct IsAlternativeOf : std::false_type {};
template <class T, class... Ts>
struct IsAlternativeOf<T, std::variant<Ts...>>
    : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {};
template <class T, class V>
concept AlternativeOf = IsAlternativeOf<std::remove_cvref_t<T>, V>::value;

template <class T>
Box<std::remove_cvref_t<T>> make_box(T&& value) {
  return Box<std::remove_cvref_t<T>>(std::forward<T>(value));
}

}  // namespace tarnel::engine::cypher
