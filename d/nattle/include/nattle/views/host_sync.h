#pragma once
// The editor's side of the host bridge: after a frame's actions, publish the edited
// program to the shared cell (merging the audio side's automation when it won the
// race), the listening word and the audition patch, and tell the host which
// parameters changed with begin, perform and end edits (ids 0..38 the patch, 39 the
// A/B blend). A new sound (a library pick, an undo, anything that moves more than one
// value outside a drag) tells the host all 40 values, so that a copy the host lost
// track of is mended too, and a factory sound chosen here is named to the host's
// preset box.
//
// [ui thread] (the editor's thread)

#include <bitset>
#include <cstdint>
#include <optional>

#include "fx/mixbus/patch.h"
#include "nattle/model/program.h"

namespace nattle {
class EditorLink;
class ProgramMailbox;
}  // namespace nattle

namespace nattle::views {

// The host parameter id of the A/B blend.
inline constexpr std::uint32_t kMorphParameter = 39;
inline constexpr std::uint32_t kHostParameterCount = 40;

// Where the host edits go: the component's edit queue, a recording sink in tests.
class HostEditSink {
 public:
  virtual ~HostEditSink() = default;
  virtual void begin_edit(std::uint32_t id) = 0;
  virtual void perform_edit(std::uint32_t id, float normalized) = 0;
  virtual void end_edit(std::uint32_t id) = 0;
  // Every parameter value may have changed (the host rereads them all).
  virtual void restart() = 0;
  // The editor chose factory sound `program` (program list 0) itself.
  virtual void program_chosen(std::uint8_t program) = 0;
};

// What the editor state hands the sync at the end of a frame.
struct SyncFrame {
  Program program;               // after this frame's actions
  bool gesture_pending = false;  // a drag between begin and end gesture is open
  bool match_level = false;
  unsigned listen_mode = 0;                   // ListenMode 0..3
  std::optional<fx::mixbus::Patch> audition;  // the heard patch of the compared edit
};

class HostSync {
 public:
  static constexpr std::uint64_t kNoGeneration = ~std::uint64_t{0};

  // `link` may be null (no listening word, no audition).
  HostSync(ProgramMailbox& mailbox, EditorLink* link, HostEditSink& sink, const Program& known);

  // A program taken in from the cell.
  struct Published {
    Program program;
    // The editor's last publication lost a race: the program is kept, its undo and
    // redo history no longer applies.
    bool after_lost_race = false;
  };
  // Frame start: when the cell's generation differs from the last one seen, the
  // published program (the host's automation), which the editor adopts and the host
  // already knows; none otherwise (or while a writer is inside).
  std::optional<Published> take_published();

  // Frame end: publish, merge a lost race, report the changes to the host.
  void sync(const SyncFrame& frame);

  // Ends every open host gesture.
  void release_gestures();

  const Program& last_synced() const { return last_; }
  std::uint64_t last_generation() const { return generation_; }

 private:
  void perform(std::uint32_t id, const Program& program);
  void publish(const Program& program);
  // The changes from `before` to `now`; a drag in progress is never a new sound.
  void report(const Program& now, const Program& before, bool gesture_pending);

  ProgramMailbox& mailbox_;
  EditorLink* link_;
  HostEditSink& sink_;
  Program last_;
  std::uint64_t generation_ = kNoGeneration;
  std::bitset<kHostParameterCount> open_;
  bool lost_race_ = false;
  std::optional<std::uint8_t> chosen_;  // a factory sound to name after the frame's edits
};

// The factory sound the program plays as it was loaded (its selected version at the
// end of the blend, equal to its factory sound but for Input and Bypass, which a load
// keeps), if any.
std::optional<std::uint8_t> loaded_factory_sound(const Program& program);

// The program to publish after the audio side won the race: `published` (H) with the
// editor's change from `last` (L) to `edited` (P) applied where the two can be told
// apart, else the editor's program.
Program merge_lost_race(const Program& last, const Program& edited, const Program& published);

}  // namespace nattle::views
