#pragma once
// One callable made of several, for std::visit over a variant. A visit that names every
// alternative (no catch-all) fails to compile when a new alternative is not handled, which is how
// every switch over a closed set of kinds (the gate kinds among them) is written.

namespace morvantix::common {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace morvantix::common
