#include "synth/modular_patch.h"

namespace synth {

ModularPatch authored_factory_preset(std::uint8_t /*kind*/) {
  return ModularPatch{};
}

}  // namespace synth
