#include "tamblin/host_parameters.h"

#include <algorithm>
#include <cmath>

namespace tamblin {

void apply_host_parameter(PracticeSession& session, std::uint32_t id, double normalized) {
  const double n = std::isfinite(normalized) ? std::clamp(normalized, 0.0, 1.0) : 0.0;
  const bool on = n >= 0.5;
  switch (static_cast<HostParameter>(id)) {
    case HostParameter::MasterVolume:
      session.masterVolume = static_cast<float>(2.0 * n);
      return;
    case HostParameter::PlaybackSpeed:
      session.speedFactor = 0.25 + 1.75 * n;
      return;
    case HostParameter::PitchTranspose:
      session.pitchShift = static_cast<float>(-12.0 + 24.0 * n);
      return;
    case HostParameter::TransportPlay:
      session.playerState.playing = on;
      return;
    case HostParameter::AbLoop:
      if (session.loopRegion) session.loopRegion->enabled = on;
      return;
    case HostParameter::DawHostSync:
      session.hostSync = on;
      return;
    case HostParameter::InputMonitor:
      session.inputThru = static_cast<float>(n);
      return;
    case HostParameter::Bypass:
      session.bypass = on;
      return;
    default:
      break;
  }
  if (id < static_cast<std::uint32_t>(HostParameter::FirstStem) || id >= kHostParameterCount)
    return;
  const std::uint32_t index = id - static_cast<std::uint32_t>(HostParameter::FirstStem);
  StemState& state = session.stem_state_mut(kAllStemKinds[index / 3]);
  switch (index % 3) {
    case 0:
      state.volume = static_cast<float>(2.0 * n);
      break;
    case 1:
      state.muted = on;
      break;
    default:
      state.soloed = on;
      break;
  }
}

}  // namespace tamblin
