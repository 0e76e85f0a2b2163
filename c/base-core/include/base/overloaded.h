#pragma once
// One visitor out of several lambdas, for std::visit over a variant:
//   std::visit(base::Overloaded{[](const A&) {...}, [](const B&) {...}}, v);

namespace base {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace base
