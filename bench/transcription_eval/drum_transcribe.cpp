// drum_transcription_eval AUDIO [--strength S] [--sensitivity X] [--grid G]
//
// One audio file through Zephyne's transcription job as a host stem handed over by
// the host program runs it (decode, noise gate, analysis at the given sensitivity,
// 0.62 by default, one retry when nothing was found), quantized to the grid
// ("1/16") at the given strength (0 by default: the detector's own times). Prints "tempo<TAB>bpm", then one hit a line,
// "ms<TAB>gm_note<TAB>piece<TAB>velocity". scripts/drum_eval.py runs it and scores
// the hits; nothing here is a test. Exit 1 with the job's text on a failure.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "onset/drum_score.h"
#include "vst3/job_progress.h"
#include "zephyne/service/capture_conversion.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: drum_transcription_eval AUDIO [--strength S] "
                         "[--sensitivity X] [--grid G]\n");
    return 2;
  }
  zephyne::AnalysisOptions options;
  options.quantizeStrength = 0.0f;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--strength") options.quantizeStrength = std::strtof(argv[i + 1], nullptr);
    else if (flag == "--sensitivity") options.sensitivity = std::strtof(argv[i + 1], nullptr);
    else if (flag == "--grid") options.quantization = argv[i + 1];
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  auto score = zephyne::convert_audio_file(argv[1], options, std::nullopt, pcm::CancelToken{},
                                           progress);
  if (!score) {
    std::fprintf(stderr, "%s\n", score.error().c_str());
    return 1;
  }
  std::printf("tempo\t%.3f\n", static_cast<double>(score->tempoBpm));
  for (const onset::DrumScoreEvent& e : score->events)
    std::printf("%llu\t%u\t%s\t%u\n", static_cast<unsigned long long>(e.timestampMs),
                static_cast<unsigned>(onset::piece_info(e.piece).gm_note),
                std::string(onset::kDrumPieceNames[static_cast<std::size_t>(e.piece)]).c_str(),
                static_cast<unsigned>(e.velocity));
  return 0;
}
