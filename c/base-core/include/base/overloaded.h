#pragma once
// The visitor made of several lambdas, one per alternative of a std::variant:
//   std::visit(base::Overloaded{[](const A&) {...}, [](const B&) {...}}, value);

namespace base {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace base
