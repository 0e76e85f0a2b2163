#pragma once
// The plug-in's saved state and its sound files: the product envelope
// ({"product":"nattle","version":1,"data":...}, compact, at most 16,384 bytes)
// around a whole program or around one patch. Every refusal of a reader is the
// single kind Preset; a sound file that cannot be written is Write.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "nattle/api/engine_error.h"
#include "nattle/model/program.h"

namespace nattle {

// The envelope of a valid program; Preset for one that is not. [any thread]
std::expected<std::string, FailureKind> encode_state(const Program& program);

// The old eight-byte blob first, then the envelope; the program must be valid.
// [any thread]
std::expected<Program, FailureKind> decode_state(std::span<const std::uint8_t> bytes);

// Writes the patch's envelope to `path` atomically (temporary file beside it, then
// rename): Preset before touching the disk for a patch that is not clean, Write
// for any file failure. [worker thread, blocking I/O]
std::expected<void, FailureKind> save_sound_file(const std::filesystem::path& path,
                                                 const Patch& patch);

// The clean patch of a sound file; Preset for any failure. [worker thread, blocking I/O]
std::expected<Patch, FailureKind> load_sound_file(const std::filesystem::path& path);

}  // namespace nattle
