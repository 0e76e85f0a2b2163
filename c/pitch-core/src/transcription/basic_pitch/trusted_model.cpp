// The model files this build trusts (see the library's CMake file).
#include "pitch/transcription/basic_pitch.h"
#include "pitch/transcription/crepe.h"

namespace pitch {

ModelFileIdentity configured_basic_pitch_identity() {
  return {PITCH_BASIC_PITCH_BYTES, PITCH_BASIC_PITCH_SHA256};
}

ModelFileIdentity configured_crepe_identity() {
  return {PITCH_CREPE_BYTES, PITCH_CREPE_SHA256};
}

}  // namespace pitch
