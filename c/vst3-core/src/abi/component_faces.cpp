/*
 * Looks up an interface id in the map of the chosen face set and returns the number of the face
 * that answers it, or nothing for a null or unlisted id.
 */
#include "vst3/abi/component_faces.h"

namespace vst3::abi {

std::optional<std::size_t> component_face_for_iid(const char* iid, ComponentFaceSet set) noexcept {
  if (iid == nullptr) return std::nullopt;
  const std::span<const FaceOf> map = set == ComponentFaceSet::kStandard
                                          ? component_interface_map<ComponentFaceSet::kStandard>()
                                          : component_interface_map<ComponentFaceSet::kWithProgramData>();
  for (const FaceOf& entry : map)
    if (uid_equals(iid, entry.iid)) return entry.face;
  return std::nullopt;
}

}  // namespace vst3::abi
