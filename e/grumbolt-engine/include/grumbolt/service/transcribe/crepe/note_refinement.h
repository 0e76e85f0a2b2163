#pragma once
// Refining decoded notes with CREPE pitch frames: steady, confident pitch runs
// that no decoded note covers become notes when the Basic Pitch grids still
// show an onset and note energy for them, and every note's pitch is voted anew
// from the frames inside it.

#include <cstdint>
#include <vector>

#include "grumbolt/service/transcribe/crepe/crepe_frames.h"
#include "grumbolt/service/transcribe/postprocess/note_cleanup.h"
#include "pitch/transcription/basic_pitch.h"

namespace grumbolt {

inline constexpr const char* kGhostRescueSource = "crepe-ghost-rescue";
inline constexpr const char* kPitchVoteSource = "basic-pitch+crepe";

// The notes with the rescued ones added (source "crepe-ghost-rescue"), sorted
// stably by start, then pitch. [worker]
std::vector<DetectedNote> rescue_ghost_notes(std::vector<DetectedNote> notes,
                                             const pitch::BasicPitchOutput& activations,
                                             std::span<const CrepeFrame> frames,
                                             std::uint8_t lowest, std::uint8_t highest);

// Each note with at least two voiced frames of confidence 0.35 or more inside
// it takes the pitch of the largest squared-confidence weight (ties to the
// higher pitch); its amplitude and velocity follow the frames' mean confidence
// and its source becomes "basic-pitch+crepe". Times never change. [worker]
std::vector<DetectedNote> vote_note_pitches(std::vector<DetectedNote> notes,
                                            std::span<const CrepeFrame> frames);

}  // namespace grumbolt
