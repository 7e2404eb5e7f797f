#pragma once
// How a bookmark names what it saved. A `BookmarkMember` is one saved node: by its durable key
// (node type and key value) or by a session handle. A `BookmarkReference` points at a member by its
// ordinal or at a node type by name.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "visual-core/model/typed_value.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

struct BookmarkMember {
  struct Key {
    std::string node_type;
    TypedValue key;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Handle {
    NodeHandle handle;
    friend bool operator==(const Handle&, const Handle&) = default;
  };

  std::variant<Key, Handle> member = Handle{};

  friend bool operator==(const BookmarkMember&, const BookmarkMember&) = default;
};

struct BookmarkReference {
  struct Member {
    std::uint32_t member = 0;
    friend bool operator==(const Member&, const Member&) = default;
  };
  struct Type {
    std::string name;
    friend bool operator==(const Type&, const Type&) = default;
  };

  std::variant<Member, Type> target = Type{};

  [[nodiscard]] static BookmarkReference member(std::uint32_t ordinal) { return {Member{ordinal}}; }
  [[nodiscard]] static BookmarkReference type(std::string name) { return {Type{std::move(name)}}; }

  friend bool operator==(const BookmarkReference&, const BookmarkReference&) = default;
};

}  // namespace tarnel::visual
