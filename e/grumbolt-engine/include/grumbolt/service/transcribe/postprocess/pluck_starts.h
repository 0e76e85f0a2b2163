#pragma once
// One pluck, one note, starting at its attack. The note model's onsets smear in
// time on low strings: a released note can leave a short copy of the next note of
// the same pitch 70-150 ms before that note is struck, and a note slid into is
// reported only once its pitch settles. The take's level says where the strings
// were struck; this pass moves each note of the bass line onto its own pluck and
// drops the copies that have none.

#include <span>
#include <vector>

#include "grumbolt/service/transcribe/postprocess/note_cleanup.h"
#include "pcm/audio_buffer.h"

namespace grumbolt {

// Seconds from the take's start, ascending, at which a string is struck: the
// peak level of the take (|sample| of every channel, held over 25 ms, in 2.5 ms
// steps) rises at least 6 dB above its lowest point of the 60 ms before and
// comes within 45 dB of the take's loudest step. A pluck's time is the start of
// the first step of its rise above that low point + 3 dB; before the take counts
// as silence, and a pluck is looked for again only 30 ms after its rise has
// peaked. Non-finite samples count as 0; a take without samples or rate has
// none. [worker]
std::vector<double> find_pluck_times(const pcm::AudioBuffer& take);

// The bass line of the clean-up (strictly increasing starts) with each note
// started at its pluck. A note's pluck is the one nearest its start from 100 ms
// before to 30 ms after it, each pluck going to the nearest note that finds it. A
// note that has none and lasts at most 200 ms, ending at most 30 ms before the next
// note of the same pitch which has one, is that note's early copy and is dropped. A
// note whose pluck lies before its start, and after the previous note's, starts
// there (a note the model places a little before the string's rise keeps its
// start); each note is then cut where the next one starts. Starts stay strictly
// increasing. [worker]
std::vector<TranscribedNote> start_notes_at_plucks(std::vector<TranscribedNote> notes,
                                                   std::span<const double> plucks);

}  // namespace grumbolt
