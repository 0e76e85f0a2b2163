// The SwiftF0 model this build was configured with (see the library's CMake file).
#include "contour/swift_f0/swift_f0_model.h"

#ifdef PITCH_SWIFT_F0_EMBEDDED
std::span<const std::byte> pitch_swift_f0_embedded_model() noexcept;
#endif

namespace pitch::detail {

SwiftF0ModelSource configured_swift_f0_model() noexcept {
#ifdef PITCH_SWIFT_F0_EMBEDDED
  return {pitch_swift_f0_embedded_model(), PITCH_SWIFT_F0_MODEL_SHA256};
#else
  return {{}, PITCH_SWIFT_F0_MODEL_SHA256};
#endif
}

}  // namespace pitch::detail
