// The harmony job without a chord model pair, on songs written with sox and
// decoded by the engine's own loader: a key and chords for every user, whatever
// the file's rate or channel count.

#include <gtest/gtest.h>

#include "base/bounded_channel.h"
#include "chord_songs.h"
#include "tamblin/harmony_job.h"
#include "tamblin/song_loading.h"
#include "testing/temp_dir.h"

namespace tamblin {
namespace {

namespace fs = std::filesystem;
using namespace harmony_test;

class SpectralHarmony : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing_support::TempDir();
    pluck_ = write_chord_song(dir_->path(), "pluck");
    sine_ = write_chord_song(dir_->path(), "sine");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // The job as a default build runs it: no chord model pair, the shipped identities.
  static std::expected<HarmonyResult, std::string> analyse(
      const fs::path& song, std::vector<ProgressEvent>* progress = nullptr) {
    auto audio = decode_song_file(song.string());
    if (!audio) return std::unexpected(audio.error());
    auto [tx, rx] = base::make_bounded_channel<WorkerEvent>(256);
    ProgressSink sink(tx, {}, JobTicket{1, 1});
    auto result = analyze_harmony(*audio, std::nullopt, sink);
    while (auto e = rx.try_recv())
      if (progress && std::holds_alternative<ProgressEvent>(*e))
        progress->push_back(std::get<ProgressEvent>(*e));
    return result;
  }

  static inline testing_support::TempDir* dir_ = nullptr;
  static inline fs::path pluck_;
  static inline fs::path sine_;
};

TEST_F(SpectralHarmony, EveryChordOfAPluckedSongIsFoundWithoutModels) {
  std::vector<ProgressEvent> progress;
  auto result = analyse(pluck_, &progress);
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(result->key);
  EXPECT_FALSE(result->key->tonic.empty());
  EXPECT_EQ(result->chordAlgorithm, "chord-nnls-hmm-v3");
  for (std::size_t i = 0; i < kSongChords.size(); ++i) {
    const float start = static_cast<float>(i) * kChordSeconds;
    const bool found = std::any_of(
        result->chordTimeline->begin(), result->chordTimeline->end(), [&](const auto& e) {
          const float overlap =
              std::min(e.endTimestamp.value_or(e.timestamp), start + kChordSeconds) -
              std::max(e.timestamp, start);
          return e.root == kSongChords[i].root && overlap >= 0.5f;
        });
    EXPECT_TRUE(found) << kSongChords[i].root;
  }

  // The model's two stages still pass, in order, and the bar never goes back.
  std::vector<WorkerStage> stages;
  float fraction = 0.0f;
  for (const ProgressEvent& p : progress) {
    if (stages.empty() || stages.back() != p.stage.stage) stages.push_back(p.stage.stage);
    if (p.has_fraction) {
      EXPECT_GE(p.fraction, fraction);
      fraction = p.fraction;
    }
  }
  EXPECT_EQ(stages, (std::vector<WorkerStage>{WorkerStage::Key, WorkerStage::ChordModel,
                                              WorkerStage::Chords, WorkerStage::Timeline}));
  EXPECT_EQ(fraction, 1.0f);
}

// A decaying and a sustained song, each as its 44.1 kHz stereo original and as
// 22.05 kHz mono and 96 kHz stereo copies.
TEST_F(SpectralHarmony, RatesAndChannelsLabelTheSameTime) {
  for (const fs::path& song : {pluck_, sine_}) {
    const fs::path copies[] = {converted_copy(song, 22050, 1), song,
                               converted_copy(song, 96000, 2)};
    float lowest = 1.0f, highest = 0.0f;
    for (const fs::path& copy : copies) {
      auto result = analyse(copy);
      ASSERT_TRUE(result) << result.error();
      const float share = correctly_labelled_seconds(*result->chordTimeline) /
                          (kChordSeconds * static_cast<float>(kSongChords.size()));
      lowest = std::min(lowest, share);
      highest = std::max(highest, share);
    }
    EXPECT_LE(highest - lowest, 0.05f) << song.filename();
    EXPECT_GT(lowest, 0.4f) << song.filename();
  }
}

}  // namespace
}  // namespace tamblin
