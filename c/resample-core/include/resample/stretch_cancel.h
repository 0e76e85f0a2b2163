#pragma once
// StretchCancel: the cancellation check handed to long stretch jobs. It refers to
// (does not own) a callable that answers true once the job is cancelled, or to a
// pcm::CancelToken. Pass it as a parameter only: it must not outlive its target.

#include <memory>
#include <type_traits>

#include "pcm/cancel_token.h"

namespace resample {

class StretchCancel {
 public:
  // Never cancelled.
  constexpr StretchCancel() noexcept = default;

  StretchCancel(const pcm::CancelToken& token) noexcept  // NOLINT: implicit on purpose
      : target_(&token), call_(&call_token) {}

  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, StretchCancel> &&
           !std::is_same_v<std::remove_cvref_t<F>, pcm::CancelToken> &&
           std::is_invocable_r_v<bool, F&>) StretchCancel(F&& f)
  noexcept  // NOLINT: implicit on purpose
      : target_(std::addressof(f)), call_(&call_callable<std::remove_reference_t<F>>) {}

  // True once the job is cancelled. [any thread]
  bool operator()() const { return call_ != nullptr && call_(target_); }

 private:
  static bool call_token(const void* t) {
    return static_cast<const pcm::CancelToken*>(t)->is_cancelled();
  }
  template <class F>
  static bool call_callable(const void* t) {
    return (*const_cast<F*>(static_cast<const F*>(t)))();
  }

  const void* target_ = nullptr;
  bool (*call_)(const void*) = nullptr;
};

}  // namespace resample
