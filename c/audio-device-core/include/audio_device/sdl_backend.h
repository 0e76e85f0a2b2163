#pragma once
// The SDL2 audio backend: real output through whatever driver SDL picks
// (ALSA, PulseAudio, PipeWire; "dummy" and "disk" in tests, chosen with
// SDL_AUDIODRIVER). A device's preferred format comes from SDL; where the
// driver reports none, the backend offers 48 kHz stereo 32-bit float, which
// every driver opens because SDL converts. SDL has no 64-bit and no unsigned
// 32-bit formats: a stream in those is refused.
//
// A stream asks SDL for eight render blocks at a time (the buffer SDL holds is
// all the device queues), so that a busy machine holding the audio thread up for
// longer than one block does not run the device dry; the callback renders the
// blocks one by one.
//
// SDL gives no callback timing, so the callback information carries no
// instants. A device removed while running is reported by SDL only through
// its event queue, which this backend does not read.

#include <expected>
#include <memory>
#include <string>

#include "audio_device/device_backend.h"

namespace audio_device {

// Initialises SDL's audio subsystem for the life of the host (and of every
// device and stream made from it). [any thread]
std::expected<std::shared_ptr<DeviceHost>, std::string> make_sdl_host();

}  // namespace audio_device
