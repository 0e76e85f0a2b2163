#pragma once
// A modular voice reduced to what the bank and the monophonic state see: a gate and a
// fade, a program number standing for its topology, one node value standing for its
// node state, and the performance blocks the host writes.

#include <vector>

#include "synth/voice_bank.h"

namespace synth::testing_voice {

struct FakeVoice {
  enum State { Idle, Gated, Ringing } state = Idle;
  bool fade = false;
  int program = 1;     // voices of different programs refuse each other's state
  int node_value = 0;  // the node state a copy carries
  int copies_in = 0;   // how many full copies this voice received
  std::vector<MonoVoiceStart> starts;
  int envelope_restarts = 0;
  float velocity = 0.0f;
  std::uint8_t note = 0;
  MonoControls glide;
  PerformanceSmoothers perf;
  TransportWindow window;
  std::uint32_t factor = 1;
  AdsrControls controls{5.0f, 150.0f, 0.7f, 250.0f};
  AdsrLaw env{48000.0f, controls, false};
  VoiceBroadcastState broadcast;
  int mapping = -1;

  bool sounding() const { return state != Idle; }
  bool key_gated() const { return state == Gated; }
  bool fading() const { return fade; }
  void release() {
    state = Ringing;
    env.set_stage(AdsrStage::Release);
  }
  void start(const MonoVoiceStart& s) {
    starts.push_back(s);
    state = Gated;
    if (!s.legato) {
      ++envelope_restarts;
      env.set_stage(AdsrStage::Attack);
    }
    if (!s.keep_velocity) velocity = s.velocity;
    note = s.note;
    perf.begin_voice_values(s.legato, s.values);
  }
  void configure_glide(const MonoControls& c) { glide = c; }
  PerformanceSmoothers& smoothers() { return perf; }
  bool copy_state_from(const FakeVoice& o) {
    if (o.program != program) return false;
    const int received = copies_in + 1;
    *this = o;
    copies_in = received;
    return true;
  }
  bool same_topology(const FakeVoice& o) const {
    return program == o.program && factor == o.factor;
  }
  TransportWindow& transport() { return window; }
  const TransportWindow& transport() const { return window; }
  std::uint32_t oversampling_factor() const { return factor; }
  AdsrLaw& envelope() { return env; }
  VoiceBroadcastState& broadcast_state() { return broadcast; }
  void install_mapping(int record) { mapping = record; }
  bool mapping_matches(int record, int plan) const { return record == plan && program == 1; }
};

}  // namespace synth::testing_voice
