#include "vst3/abi/component_faces.h"

namespace vst3::abi {

std::optional<std::size_t> component_face_for_iid(const char* iid) noexcept {
  if (iid == nullptr) return std::nullopt;
  for (const FaceOf& entry : kComponentInterfaceMap)
    if (uid_equals(iid, entry.iid)) return entry.face;
  return std::nullopt;
}

}  // namespace vst3::abi
