#pragma once
// Compares every saved field of two practice sessions one by one, so that a round trip
// that loses a field names it (a re-written text only shows that something differs,
// and not at all when the lost value was the default).

#include <gtest/gtest.h>

#include "tamblin/practice_session.h"

namespace tamblin::test {

inline void expect_same_saved_fields(const PracticeSession& back, const PracticeSession& saved) {
  EXPECT_EQ(back.currentAudioPath, saved.currentAudioPath);
  EXPECT_EQ(back.audioMetadata, saved.audioMetadata);
  EXPECT_EQ(*back.waveform, *saved.waveform);
  EXPECT_EQ(back.stemPaths.paths, saved.stemPaths.paths);
  EXPECT_EQ(back.stemStates, saved.stemStates);
  EXPECT_EQ(back.masterVolume, saved.masterVolume);
  EXPECT_EQ(back.masterInsert, saved.masterInsert);
  EXPECT_EQ(back.speedFactor, saved.speedFactor);
  EXPECT_EQ(back.pitchShift, saved.pitchShift);
  EXPECT_EQ(back.bpm, saved.bpm);
  EXPECT_EQ(back.keySignature, saved.keySignature);
  EXPECT_EQ(*back.chordTimeline, *saved.chordTimeline);
  EXPECT_EQ(back.loopRegion, saved.loopRegion);
  EXPECT_EQ(back.playerState, saved.playerState);
  EXPECT_EQ(back.hostSync, saved.hostSync);
  EXPECT_EQ(back.inputThru, saved.inputThru);
  EXPECT_EQ(back.bypass, saved.bypass);
}

}  // namespace tamblin::test
