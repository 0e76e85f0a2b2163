/*
 * Maps a preset number to its patch; zero and numbers out of range give warm_poly_patch.
 */
#include "synth/factory_patches.h"
#include "synth/modular_patch.h"

namespace synth {

ModularPatch authored_factory_preset(std::uint8_t kind) {
  if (kind == 0 || kind >= kFactoryPatchCount) return warm_poly_patch();
  return build_factory_patch(static_cast<FactoryPatch>(kind));
}

}  // namespace synth
