/*
 * Runs audio through the main chain and crossfades to a second chain while the editor previews
 * another patch. A block starts with prepare_block, which picks up shared state, then
 * process_frame runs per frame and publish sends local edits and meter readings out. Edits only
 * change program_ and set pending flags; the chain receives them at the next frame and the mailbox
 * at the next publish. program_version_ is the mailbox version that program_ was last matched to.
 */
#include "nattle/realtime/mix_processor.h"

#include <cmath>

namespace nattle {
namespace {

using fx::mixbus::ListenMode;
using fx::mixbus::MixChain;
using fx::mixbus::StereoFrame;

bool bypass_on(const fx::mixbus::Patch& p) {
  return p.switches[fx::mixbus::kBypass - fx::mixbus::kValueCount];
}

}  // namespace

MixProcessor::MixProcessor(SharedMixState& shared, MeterChannel& meters, double rate)
    : shared_(shared), channel_(meters), meters_(rate) {
  // This read may wait for a writer to finish; the later ones give up and try again at the next
  // block.
  const ProgramMailbox::Read r = shared_.mailbox().read_blocking();
  program_ = r.program;
  program_version_ = r.version;
  heard_ = program_.heard_patch();
  main_ = MixChain::create(rate, heard_);
  preview_chain_ = MixChain::create(rate, fx::mixbus::Patch::default_patch());
  channel_.set_sample_rate(main_->rate());
  // The share of the crossfade per frame: at 48000 the fade takes 384 frames.
  step_ = 1.0f / (0.008f * float(main_->rate()));
}

void MixProcessor::take_newer_program() noexcept {
  if (shared_.mailbox().version() == program_version_) return;
  if (const auto r = shared_.mailbox().read()) {  // busy: again at the next block
    program_ = r->program;
    program_version_ = r->version;
    apply_pending_ = true;
  }
}

void MixProcessor::prepare_block(bool offline) noexcept {
  take_newer_program();
  editor_attached_ = shared_.editor_attached();
  offline_ = offline;

  monitor_flag_ = false;
  monitor_mode_ = ListenMode::Normal;
  if (!offline && editor_attached_) {
    // Bit 0 is the flag and the bits above it are the mode: 5 gives flag on and mode 2. Monitoring
    // stays off when rendering offline or with no editor attached.
    const std::uint32_t m = shared_.monitor_word();
    monitor_flag_ = (m & 1) != 0;
    if (m < 8) monitor_mode_ = ListenMode(m >> 1);  // 8 and above carry no mode
  }
  main_->set_listen(monitor_flag_, monitor_mode_);
  const bool reset = channel_.take_meter_reset();

  // Offline rendering drops the preview at once, without a fade, so only the main chain is heard.
  if (offline) {
    preview_active_ = false;
    prime_ = 0;
    position_ = 0.0f;
    if (reset) main_->reset_meters();
    return;
  }

  const std::uint64_t w = shared_.preview_version();
  // An odd version means the editor is in the middle of writing. On an odd or changed version the
  // old preview stays and, as preview_version_ is not advanced, the next block tries again.
  if (w != preview_version_ && (w & 1) == 0) {
    const SharedMixState::PreviewRead p = shared_.read_preview();
    if (p.stable && p.version == w) {
      preview_ = p.patch;
      preview_version_ = w;
    }
  }

  if (preview_ && editor_attached_) {
    preview_chain_->set_patch(*preview_);
    // Only a chain that is fully faded out is reset, because a reset during a fade would be heard.
    // prime_ then delays the fade by the chain's latency, so the chain is filled before it becomes
    // audible.
    if (!preview_active_ && position_ == 0.0f) {
      preview_chain_->reset();
      prime_ = fx::mixbus::kChainLatency;
    }
    preview_active_ = true;
  } else {
    preview_active_ = false;
    // Fully faded out, the preview chain needs no settings. Otherwise it is still fading out and
    // has to follow the monitor settings.
    if (position_ == 0.0f) {
      if (reset) main_->reset_meters();
      return;
    }
  }
  preview_chain_->set_listen(monitor_flag_, monitor_mode_);
  if (reset) {
    preview_chain_->reset_meters();
    main_->reset_meters();
  }
}

// Several edits between two frames cost only one rebuild of the heard patch.
void MixProcessor::apply_pending_program() noexcept {
  if (!apply_pending_) return;
  heard_ = program_.heard_patch(memos_);
  main_->set_patch(heard_);
  apply_pending_ = false;
}

void MixProcessor::set_plain_value(unsigned id, float plain) noexcept {
  // heard_ matches program_ only while nothing is pending, so null is passed when it is stale.
  if (program_.set_plain_value(id, plain, apply_pending_ ? nullptr : &heard_))
    apply_pending_ = publish_pending_ = true;
}

// An unknown index changes nothing.
void MixProcessor::load_factory_sound(std::uint64_t index) noexcept {
  const std::optional<Scene> scene = Scene::from_factory(index);
  if (!scene) return;
  program_.apply_to_selected(*scene);
  apply_pending_ = publish_pending_ = true;
}

StereoFrame MixProcessor::process_frame(StereoFrame in) noexcept {
  apply_pending_program();
  const StereoFrame main = offline_ ? main_->process(in, true) : main_->process_monitored(in);
  StereoFrame out = main;
  if (!offline_ && (preview_active_ || position_ > 0.0f)) {
    const StereoFrame preview = preview_chain_->process_monitored(in);
    if (prime_ > 0) {
      --prime_;
    } else if (preview_active_ && !bypass_on(main_->target_patch())) {
      // Snapping the last half step keeps the ramp at exactly 0.008 * rate frames.
      position_ = position_ + step_ > 1.0f - 0.5f * step_ ? 1.0f : position_ + step_;
    } else {
      // Bypass on the main patch also fades the preview out, and resuming continues from the
      // position reached.
      position_ = position_ - step_ < 0.5f * step_ ? 0.0f : position_ - step_;
    }
    if (position_ == 1.0f) {
      out = preview;  // the blend formula can miss the audition's frame by an ulp
    } else if (position_ > 0.0f) {
      out.left = main.left + position_ * (preview.left - main.left);
      out.right = main.right + position_ * (preview.right - main.right);
    }
  }
  if (editor_attached_) meters_.push_frame(channel_, heard_chain());
  return out;
}

void MixProcessor::publish() noexcept {
  if (publish_pending_) {
    // A successful publish moves the mailbox on by two. Following it here keeps take_newer_program
    // from reading our own program back.
    if (shared_.mailbox().try_publish(program_version_, program_)) program_version_ += 2;
    publish_pending_ = false;  // a lost race: the other writer's program comes next block
  }
  if (editor_attached_) meters_.push_reading(channel_, heard_chain().meter_reading());
}

void MixProcessor::sync_program() noexcept {
  take_newer_program();
  apply_pending_program();
}

}  // namespace nattle
