#pragma once
// A visitor made of lambdas, for std::visit over the error and value variants.

namespace tarnel::engine {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace tarnel::engine
