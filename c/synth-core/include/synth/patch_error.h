#pragma once
// The error value of a patch's checks and preparation: an owned message.

#include <string>
#include <string_view>

namespace synth {

struct PatchError {
  std::string message;
  friend bool operator==(const PatchError&, const PatchError&) = default;
};

inline PatchError message_error(std::string_view text) {
  return PatchError{std::string(text)};
}

}  // namespace synth
