/*
 * Keeps the editor's program, the shared mailbox and the host's parameters in step. sync compares
 * the frame's program with last_, publishes a difference to the mailbox and reports it to the host
 * as edit gestures, while take_published brings in programs that others put into the mailbox.
 * generation_ tells own publications from foreign ones, and open_ remembers which gestures still
 * need their end. When a foreign program got there first, the edit is merged over it, and the next
 * take_published says so.
 */
#include "nattle/views/host_sync.h"

#include <utility>

#include "nattle/realtime/shared_mix_state.h"

namespace nattle::views {

using fx::mixbus::kPatchParams;

// Works out what the editor changed since last and lays just that over the published program. If
// parameter 4 was turned here while parameter 7 moved elsewhere, both changes survive. An edit too
// broad to separate, such as one touching both scenes or a different preset, wins as a whole.
Program merge_lost_race(const Program& last, const Program& edited, const Program& published) {
  if (edited.scenes == last.scenes) {
    Program merged = published;  // only the morph or the side changed here
    merged.set_morph(edited.morph);
    return merged;
  }
  const unsigned selected = static_cast<unsigned>(edited.selected);
  const unsigned other = 1u - selected;
  const bool one_scene_edited = edited.morph == last.morph && edited.selected == last.selected &&
                                edited.scenes[other] == last.scenes[other] &&
                                edited.scenes[selected].preset == published.scenes[selected].preset;
  if (!one_scene_edited) return edited;
  Program merged = published;
  const Patch& before = last.scenes[selected].patch;
  const Patch& after = edited.scenes[selected].patch;
  for (unsigned id = 0; id < kPatchParams; ++id)
    if (before.param(id) != after.param(id)) merged.set_param(id, after.param(id));
  return merged;
}

HostSync::HostSync(ProgramMailbox& mailbox, EditorLink* link, HostEditSink& sink,
                   const Program& known)
    : mailbox_(mailbox), link_(link), sink_(sink), last_(known) {}

std::optional<HostSync::Published> HostSync::take_published() {
  if (mailbox_.version() == generation_) return std::nullopt;
  const std::optional<ProgramMailbox::Read> read = mailbox_.read();
  if (!read) return std::nullopt;
  generation_ = read->version;
  // Once the editor has adopted this program, sync finds it equal to last_ and does not send it
  // back to the host as an edit.
  last_ = read->program;
  return Published{read->program, std::exchange(lost_race_, false)};
}

void HostSync::publish(const Program& program) {
  if (mailbox_.try_publish(generation_, program)) {
    // Follows the version that the mailbox has after this write, so take_published does not return
    // the editor's own program.
    generation_ += 2;
    return;
  }
  const ProgramMailbox::Read cell = mailbox_.read_blocking();
  mailbox_.try_publish(cell.version, merge_lost_race(last_, program, cell.program));
  generation_ = kNoGeneration;  // the next frame takes in whatever the cell holds
  lost_race_ = true;
}

void HostSync::perform(std::uint32_t id, const Program& program) {
  // Begins the gesture once; later values of the same drag go into it until release_gestures ends
  // it.
  if (!open_.test(id)) {
    open_.set(id);
    sink_.begin_edit(id);
  }
  sink_.perform_edit(id, program.normalized_value(id));
}

std::optional<std::uint8_t> loaded_factory_sound(const Program& program) {
  const Scene& scene = program.selected_scene();
  const float selected_end = program.selected == Version::A ? 0.0f : 1.0f;
  if (!scene.preset || *scene.preset >= fx::mixbus::kFactoryCount || program.morph != selected_end)
    return std::nullopt;
  Patch factory = fx::mixbus::factory_patches()[*scene.preset];
  // Input and bypass are copied over before the comparison, so changing them does not make a
  // factory sound count as edited.
  factory.set_param(fx::mixbus::kInput, scene.patch.param(fx::mixbus::kInput));
  factory.set_param(fx::mixbus::kBypass, scene.patch.param(fx::mixbus::kBypass));
  if (!(factory == scene.patch)) return std::nullopt;
  return scene.preset;
}

void HostSync::report(const Program& now, const Program& before, bool gesture_pending) {
  const std::optional<std::uint8_t> chosen = loaded_factory_sound(now);
  const bool newly_chosen = chosen && chosen != loaded_factory_sound(before);
  std::bitset<kPatchParams> changed;
  if (!(now.scenes == before.scenes)) {
    const Patch heard_now = now.heard_patch();
    const Patch heard_before = before.heard_patch();
    for (std::uint32_t id = 0; id < kPatchParams; ++id)
      changed.set(id, heard_now.param(id) != heard_before.param(id));
  }
  // Outside a gesture, several values changing at once mean a whole new sound, and then each
  // parameter is reported, even those whose value stayed the same.
  const bool new_sound = !gesture_pending && (newly_chosen || changed.count() > 1);
  if (new_sound || now.morph != before.morph) perform(kMorphParameter, now);
  for (std::uint32_t id = 0; id < kPatchParams; ++id)
    if (new_sound || changed.test(id)) perform(id, now);
  // The scenes differ but no heard parameter does, so there is no value to perform.
  if (!new_sound && changed.none() && !(now.scenes == before.scenes)) sink_.restart();
  // Named once the gestures are over: a host marks its preset as changed on each value.
  if (newly_chosen && !gesture_pending) chosen_ = chosen;
}

void HostSync::sync(const SyncFrame& frame) {
  if (link_) {
    link_->set_monitor(frame.match_level, frame.listen_mode);
    link_->set_preview(frame.audition);
  }
  const Program& now = frame.program;
  if (!(now == last_)) {
    publish(now);
    // publish needs the old last_ for its merge, so it is replaced only afterwards; report gets
    // the old value as a copy.
    const Program before = last_;
    last_ = now;
    report(now, before, frame.gesture_pending);
  }
  if (!frame.gesture_pending) release_gestures();
  if (const std::optional<std::uint8_t> chosen = std::exchange(chosen_, std::nullopt))
    sink_.program_chosen(*chosen);
}

void HostSync::release_gestures() {
  // Runs over the host's parameter count because perform also opens kMorphParameter, not just the
  // patch parameters.
  for (std::uint32_t id = 0; id < kHostParameterCount; ++id) {
    if (!open_.test(id)) continue;
    open_.reset(id);
    sink_.end_edit(id);
  }
}

}  // namespace nattle::views
