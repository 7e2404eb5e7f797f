#pragma once
// A transparent hash for text-keyed tables, so lookups by `std::string_view` need no copy.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tarnel::engine {

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  std::size_t operator()(const std::string& s) const { return (*this)(std::string_view(s)); }
  std::size_t operator()(const char* s) const { return (*this)(std::string_view(s)); }
};

}  // namespace tarnel::engine
