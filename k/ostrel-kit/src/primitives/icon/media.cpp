/*
 * Draws icons for playback, mixing, sound devices and cameras, and finds the right painter for an
 * icon through a constant table and paint_from. Solid transport symbols use filled shapes, while
 * devices are mostly outlines with lines and dots added. Regular patterns such as sliders,
 * waveform bars and connector pins are computed in short loops; the rest are literal coordinates.
 * Shapes made of curves and straight runs gather their points in a vector first, so that they are
 * stroked as one line.
 */
#include <cmath>

#include "primitives/icon/motifs.h"

namespace ostrel {

using namespace icon_parts;

namespace {

void triangle_left(const IconCanvas& c, float tip, float back) {
  c.polygon_filled({{back, 4.8f}, {back, 15.2f}, {tip, 10.0f}}, 0.9f);
}

void paint_sliders_vertical(Icon, const IconCanvas& c) {
  const float knobs[] = {12.4f, 6.8f, 11.0f};
  for (int i = 0; i < 3; ++i) {
    // Gives x 5, 10 and 15. For i = 1 the track stands at x 10, and its knob is a bar from 8 to 12
    // at y 6.8.
    const float x = 5.0f + 5.0f * static_cast<float>(i);
    c.line(x, 3.2f, x, 16.8f, 1.42f);
    c.line(x - 2.0f, knobs[i], x + 2.0f, knobs[i], 1.42f);
  }
}

void paint_sliders_horizontal(Icon, const IconCanvas& c) {
  // The same values as in the vertical version, read here as x positions along each track.
  const float knobs[] = {12.4f, 6.8f, 11.0f};
  for (int i = 0; i < 3; ++i) {
    const float y = 5.0f + 5.0f * static_cast<float>(i);
    c.line(3.2f, y, 16.8f, y, 1.42f);
    c.line(knobs[i], y - 2.0f, knobs[i], y + 2.0f, 1.42f);
  }
}

void paint_waveform(Icon, const IconCanvas& c) {
  // Half heights around y 10. The loop bound of 6 must match the number of entries.
  const float half[] = {1.4f, 4.0f, 6.8f, 3.2f, 5.2f, 1.8f};
  for (int i = 0; i < 6; ++i) {
    // The step puts the last bar at 3.4 + 5 * 2.64 = 16.6, as far from the right side of the grid
    // as the first is from the left.
    const float x = 3.4f + 2.64f * static_cast<float>(i);
    c.line(x, 10.0f - half[i], x, 10.0f + half[i], 1.42f);
  }
}

void paint_levels(Icon, const IconCanvas& c) {
  c.line(3.0f, 16.6f, 17.0f, 16.6f, 1.42f);
  // The bars start at y 13.8, 2.8 above the base line, and grow upward, so a smaller second y
  // means a taller bar.
  c.line(5.4f, 13.8f, 5.4f, 10.4f, 1.8f);
  c.line(8.8f, 13.8f, 8.8f, 5.6f, 1.8f);
  c.line(12.2f, 13.8f, 12.2f, 8.2f, 1.8f);
  c.line(15.6f, 13.8f, 15.6f, 3.6f, 1.8f);
}

void paint_play(Icon, const IconCanvas& c) {
  c.polygon_filled({{6.0f, 3.9f}, {16.2f, 10.0f}, {6.0f, 16.1f}}, 1.15f);
}

// Bars 3 wide with a gap of 3, together spanning 5.5 to 14.5.
void paint_pause(Icon, const IconCanvas& c) {
  c.rect_filled(5.5f, 4.5f, 8.5f, 15.5f, 1.2f);
  c.rect_filled(11.5f, 4.5f, 14.5f, 15.5f, 1.2f);
}

void paint_stop(Icon, const IconCanvas& c) {
  c.rect_filled(4.6f, 4.6f, 15.4f, 15.4f, 1.6f);
}

void paint_record(Icon, const IconCanvas& c) {
  c.circle(10.0f, 10.0f, 7.2f);
  c.dot(10.0f, 10.0f, 4.6f);
}

void paint_skip_back(Icon, const IconCanvas& c) {
  c.line(5.0f, 4.8f, 5.0f, 15.2f, 1.8f);
  triangle_left(c, 6.8f, 15.0f);
}

void paint_skip_forward(Icon, const IconCanvas& c) {
  c.line(15.0f, 4.8f, 15.0f, 15.2f, 1.8f);
  // The mirror of paint_skip_back: tip 6.8 becomes 13.2 and back 15.0 becomes 5.0.
  c.polygon_filled({{5.0f, 4.8f}, {5.0f, 15.2f}, {13.2f, 10.0f}}, 0.9f);
}

void paint_rewind(Icon, const IconCanvas& c) {
  // Two triangles, both 7 wide, set 0.2 apart; paint_fast_forward mirrors these positions.
  triangle_left(c, 2.8f, 9.8f);
  triangle_left(c, 10.0f, 17.0f);
}

void paint_fast_forward(Icon, const IconCanvas& c) {
  c.polygon_filled({{3.0f, 4.8f}, {3.0f, 15.2f}, {10.0f, 10.0f}}, 0.9f);
  c.polygon_filled({{10.2f, 4.8f}, {10.2f, 15.2f}, {17.2f, 10.0f}}, 0.9f);
}

void paint_repeat(Icon, const IconCanvas& c) {
  repeat_arrows(c);
}

void paint_repeat_one(Icon, const IconCanvas& c) {
  repeat_arrows(c);
  c.polyline({{9.0f, 9.0f}, {10.4f, 8.2f}, {10.4f, 11.8f}}, 0.38f);
}

// The second path is the first flipped about y 10. They cross at (9.4, 10), and each arrow head
// takes its path's last point as its tip.
void paint_shuffle(Icon, const IconCanvas& c) {
  c.polyline({{3.2f, 6.0f}, {6.4f, 6.0f}, {12.4f, 14.0f}, {16.6f, 14.0f}}, 1.2f);
  arrow_head(c, {16.6f, 14.0f}, 0.0f, 3.0f);
  c.polyline({{3.2f, 14.0f}, {6.4f, 14.0f}, {12.4f, 6.0f}, {16.6f, 6.0f}}, 1.2f);
  arrow_head(c, {16.6f, 6.0f}, 0.0f, 3.0f);
}

void paint_music(Icon, const IconCanvas& c) {
  // The stems stand at the right side of the note heads: 8.3 = 6.0 + 2.3 and 16.3 = 14.0 + 2.3.
  // The beam rises by 1.8, the same as the offset between the heads.
  c.polyline({{8.3f, 14.4f}, {8.3f, 5.4f}, {16.3f, 3.6f}, {16.3f, 12.6f}}, 0.38f);
  c.dot(6.0f, 14.6f, 2.3f);
  c.dot(14.0f, 12.8f, 2.3f);
}

void paint_volume_high(Icon, const IconCanvas& c) {
  speaker(c);
  // The waves are centred on (10, 10), the middle of the cone's flat edge, and span about 0.9
  // radians either side of angle 0, so they open to the right.
  c.arc(10.0f, 10.0f, 3.2f, -0.9f, 0.9f, 8);
  c.arc(10.0f, 10.0f, 6.2f, -0.95f, 0.95f, 12);
}

void paint_volume_low(Icon, const IconCanvas& c) {
  speaker(c);
  c.arc(10.0f, 10.0f, 3.2f, -0.9f, 0.9f, 8);
}

void paint_volume_mute(Icon, const IconCanvas& c) {
  speaker(c);
  // The cross fills the place of the waves, centred on (15, 10).
  c.line(12.8f, 7.8f, 17.2f, 12.2f, 1.42f);
  c.line(17.2f, 7.8f, 12.8f, 12.2f, 1.42f);
}

void paint_mic(Icon, const IconCanvas& c) {
  microphone(c);
}

void paint_mic_off(Icon, const IconCanvas& c) {
  microphone(c);
  slash(c);
}

void paint_headphones(Icon, const IconCanvas& c) {
  std::vector<ui::Vec2> band{{3.4f, 13.0f}};
  // From pi to 2 pi the arc runs over the top, reaching y 4.0. Its ends at x 3.4 and 16.6 line up
  // with the outer edges of the ear cups, and the added points bring the band down to y 13.0.
  append_arc(band, {10.0f, 10.6f}, 6.6f, kPi, 2.0f * kPi, 16);
  band.push_back({16.6f, 13.0f});
  c.polyline(band, 0.0f);
  c.rect_stroke_middle(3.4f, 11.4f, 6.8f, 16.8f, 1.4f);
  c.rect_stroke_middle(13.2f, 11.4f, 16.6f, 16.8f, 1.4f);
}

// A loudspeaker cabinet with two drivers, unrelated to the shared speaker() cone of the volume
// icons.
void paint_speaker(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(4.4f, 2.8f, 15.6f, 17.2f, 2.0f);
  c.dot(10.0f, 6.4f, 1.05f);
  c.circle(10.0f, 12.2f, 3.0f);
}

void paint_piano(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(3.0f, 4.0f, 17.0f, 16.0f, 1.6f);
  // Three joints 3.5 apart divide the 14-unit keyboard into four white keys. The joint lines begin
  // at y 10.6, just inside the black keys that end at 10.8, so no gap shows between them.
  for (const float x : {6.5f, 10.0f, 13.5f}) {
    c.line(x, 10.6f, x, 16.0f, 1.42f);
    c.rect_filled(x - 1.1f, 4.0f, x + 1.1f, 10.8f, 0.4f);
  }
}

void paint_metronome(Icon, const IconCanvas& c) {
  c.polygon({{7.6f, 3.0f}, {12.4f, 3.0f}, {15.6f, 16.8f}, {4.4f, 16.8f}}, 0.8f);
  c.line(5.6f, 13.2f, 14.4f, 13.2f, 1.42f);
  // The pendulum starts at the middle of the cross line and leans out past the right side of the
  // case.
  c.line(10.0f, 13.2f, 14.6f, 5.0f, 1.42f);
}

void paint_region_add(Icon, const IconCanvas& c) {
  // The outline is left open at the upper right, from (9.0, 3.6) to (16.4, 11.0), to make room for
  // the plus.
  c.polyline({{9.0f, 3.6f}, {3.6f, 3.6f}, {3.6f, 16.4f}, {16.4f, 16.4f}, {16.4f, 11.0f}}, 1.8f);
  plus(c, 14.2f, 5.8f, 2.4f);
  c.line(11.2f, 8.8f, 7.4f, 12.6f, 1.42f);
  c.polyline({{7.2f, 9.0f}, {7.2f, 12.8f}, {11.0f, 12.8f}}, 0.38f);
}

void paint_tuning_fork(Icon, const IconCanvas& c) {
  std::vector<ui::Vec2> prongs{{7.0f, 3.2f}, {7.0f, 9.0f}};
  // Running from pi down to 0 passes through pi/2, the bottom, which makes a U. Its lowest point,
  // 9.0 + 3.0 = 12.0, is where the stem begins.
  append_arc(prongs, {10.0f, 9.0f}, 3.0f, kPi, 0.0f, 10);
  prongs.push_back({13.0f, 3.2f});
  c.polyline(prongs, 0.0f);
  c.line(10.0f, 12.0f, 10.0f, 17.0f, 1.8f);
}

void paint_midi_port(Icon, const IconCanvas& c) {
  c.circle(10.0f, 10.0f, 7.2f);
  for (int k = 0; k <= 4; ++k) {
    // Five pins at 45-degree steps over the upper half circle: k = 0 gives (6.0, 10.6), k = 2
    // gives (10.0, 6.6) and k = 4 gives (14.0, 10.6).
    const float a = kPi * (1.0f + static_cast<float>(k) / 4.0f);
    c.dot(10.0f + 4.0f * std::cos(a), 10.6f + 4.0f * std::sin(a), 0.95f);
  }
  c.line(8.8f, 14.6f, 11.2f, 14.6f, 1.42f);
}

void paint_connector(Icon, const IconCanvas& c) {
  // The plug is a rectangle turned by 45 degrees. Both prongs start on its upper right edge, and
  // the cable leaves from (8.8, 11.2), the middle of the opposite edge.
  c.polygon({{7.6f, 10.0f}, {12.0f, 5.6f}, {14.4f, 8.0f}, {10.0f, 12.4f}}, 0.6f);
  c.line(12.6f, 6.2f, 14.8f, 4.0f, 1.42f);
  c.line(13.8f, 7.4f, 16.0f, 5.2f, 1.42f);
  c.bezier(8.8f, 11.2f, 6.6f, 13.4f, 6.0f, 13.0f, 3.4f, 16.6f, 10);
}

void paint_video(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(2.8f, 5.4f, 12.8f, 14.6f, 1.8f);
  // The lens piece shares the body's right edge at x 12.8 and widens from 2.8 to 8.0 units.
  c.polygon({{12.8f, 8.6f}, {17.2f, 6.0f}, {17.2f, 14.0f}, {12.8f, 11.4f}}, 0.45f);
}

void paint_camera(Icon, const IconCanvas& c) {
  c.polygon({{2.8f, 6.4f},
             {6.2f, 6.4f},
             {7.8f, 4.0f},
             {12.2f, 4.0f},
             {13.8f, 6.4f},
             {17.2f, 6.4f},
             {17.2f, 16.0f},
             {2.8f, 16.0f}},
            1.4f);
  c.circle(10.0f, 11.0f, 3.1f);
}

}  // namespace

// Returns whether the icon belongs to this group. Each row must pair an icon with a painter of the
// IconPainter signature, which is why the painters take an icon they leave unnamed.
bool paint_media_icon(Icon icon, const IconCanvas& c) {
  static constexpr IconPainter kPainters[] = {
      {Icon::SlidersVertical, paint_sliders_vertical},
      {Icon::SlidersHorizontal, paint_sliders_horizontal},
      {Icon::Waveform, paint_waveform},
      {Icon::Levels, paint_levels},
      {Icon::Play, paint_play},
      {Icon::Pause, paint_pause},
      {Icon::Stop, paint_stop},
      {Icon::Record, paint_record},
      {Icon::SkipBack, paint_skip_back},
      {Icon::SkipForward, paint_skip_forward},
      {Icon::Rewind, paint_rewind},
      {Icon::FastForward, paint_fast_forward},
      {Icon::Repeat, paint_repeat},
      {Icon::RepeatOne, paint_repeat_one},
      {Icon::Shuffle, paint_shuffle},
      {Icon::Music, paint_music},
      {Icon::VolumeHigh, paint_volume_high},
      {Icon::VolumeLow, paint_volume_low},
      {Icon::VolumeMute, paint_volume_mute},
      {Icon::Mic, paint_mic},
      {Icon::MicOff, paint_mic_off},
      {Icon::Headphones, paint_headphones},
      {Icon::Speaker, paint_speaker},
      {Icon::Piano, paint_piano},
      {Icon::Metronome, paint_metronome},
      {Icon::RegionAdd, paint_region_add},
      {Icon::TuningFork, paint_tuning_fork},
      {Icon::MidiPort, paint_midi_port},
      {Icon::Connector, paint_connector},
      {Icon::Video, paint_video},
      {Icon::Camera, paint_camera},
  };
  return paint_from(kPainters, icon, c);
}

}  // namespace ostrel
