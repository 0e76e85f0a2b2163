// Prints what the harmony job and the tempo estimate make of audio files, one JSON
// line per file: the song key, the tempo (or its refusal) and the chord timeline.
// scripts/chord-songs/evaluate compares these lines with the songs' truth.
//
// Usage: tamblin_harmony_eval FILE...

#include <cstdio>
#include <string>

#include "base/bounded_channel.h"
#include "tamblin/harmony_job.h"
#include "tamblin/job_worker.h"
#include "tamblin/song_loading.h"

namespace {

std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tamblin;
  for (int i = 1; i < argc; ++i) {
    auto audio = decode_song_file(argv[i]);
    if (!audio) {
      std::printf("{\"file\":%s,\"error\":%s}\n", json_text(argv[i]).c_str(),
                  json_text(audio.error()).c_str());
      continue;
    }
    auto [tx, rx] = base::make_bounded_channel<WorkerEvent>(4096);
    ProgressSink sink(tx, {}, JobTicket{1, 1});
    auto harmony = analyze_harmony(*audio, std::nullopt, sink);
    auto tempo = estimate_song_tempo(*audio);
    std::string line = "{\"file\":" + json_text(argv[i]);
    line += ",\"bpm\":" + (tempo ? std::to_string(*tempo) : std::string("null"));
    if (!harmony) {
      line += ",\"error\":" + json_text(harmony.error()) + "}";
      std::puts(line.c_str());
      continue;
    }
    line += ",\"key\":" +
            (harmony->key ? json_text(harmony->key->tonic + " " + harmony->key->mode) : "null");
    line += ",\"events\":[";
    bool first = true;
    if (harmony->chordTimeline) {
      for (const auto& e : *harmony->chordTimeline) {
        if (e.is_no_chord() || !e.root || !e.endTimestamp) continue;
        line += first ? "" : ",";
        first = false;
        line += "[" + std::to_string(e.timestamp) + "," + std::to_string(*e.endTimestamp) + "," +
                json_text(*e.root) + "," + json_text(e.quality.value_or("")) + "]";
      }
    }
    line += "]}";
    std::puts(line.c_str());
    std::fflush(stdout);
  }
  return 0;
}
