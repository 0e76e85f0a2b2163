#include <cmath>

#include "primitives/icon/motifs.h"

namespace ostrel {

using namespace icon_parts;

namespace {

void triangle_left(const IconCanvas& c, float tip, float back) {
  c.polygon_filled({{back, 4.8f}, {back, 15.2f}, {tip, 10.0f}}, 0.9f);
}

}  // namespace

bool paint_media_icon(Icon icon, const IconCanvas& c) {
  switch (icon) {
    case Icon::SlidersVertical: {
      const float knobs[] = {12.4f, 6.8f, 11.0f};
      for (int i = 0; i < 3; ++i) {
        const float x = 5.0f + 5.0f * static_cast<float>(i);
        c.line(x, 3.2f, x, 16.8f, 1.42f);
        c.line(x - 2.0f, knobs[i], x + 2.0f, knobs[i], 1.42f);
      }
      return true;
    }
    case Icon::SlidersHorizontal: {
      const float knobs[] = {12.4f, 6.8f, 11.0f};
      for (int i = 0; i < 3; ++i) {
        const float y = 5.0f + 5.0f * static_cast<float>(i);
        c.line(3.2f, y, 16.8f, y, 1.42f);
        c.line(knobs[i], y - 2.0f, knobs[i], y + 2.0f, 1.42f);
      }
      return true;
    }
    case Icon::Waveform: {
      const float half[] = {1.4f, 4.0f, 6.8f, 3.2f, 5.2f, 1.8f};
      for (int i = 0; i < 6; ++i) {
        const float x = 3.4f + 2.64f * static_cast<float>(i);
        c.line(x, 10.0f - half[i], x, 10.0f + half[i], 1.42f);
      }
      return true;
    }
    case Icon::Levels:
      c.line(3.0f, 16.6f, 17.0f, 16.6f, 1.42f);
      c.line(5.4f, 13.8f, 5.4f, 10.4f, 1.8f);
      c.line(8.8f, 13.8f, 8.8f, 5.6f, 1.8f);
      c.line(12.2f, 13.8f, 12.2f, 8.2f, 1.8f);
      c.line(15.6f, 13.8f, 15.6f, 3.6f, 1.8f);
      return true;
    case Icon::Play:
      c.polygon_filled({{6.0f, 3.9f}, {16.2f, 10.0f}, {6.0f, 16.1f}}, 1.15f);
      return true;
    case Icon::Pause:
      c.rect_filled(5.5f, 4.5f, 8.5f, 15.5f, 1.2f);
      c.rect_filled(11.5f, 4.5f, 14.5f, 15.5f, 1.2f);
      return true;
    case Icon::Stop:
      c.rect_filled(4.6f, 4.6f, 15.4f, 15.4f, 1.6f);
      return true;
    case Icon::Record:
      c.circle(10.0f, 10.0f, 7.2f);
      c.dot(10.0f, 10.0f, 4.6f);
      return true;
    case Icon::SkipBack:
      c.line(5.0f, 4.8f, 5.0f, 15.2f, 1.8f);
      triangle_left(c, 6.8f, 15.0f);
      return true;
    case Icon::SkipForward:
      c.line(15.0f, 4.8f, 15.0f, 15.2f, 1.8f);
      c.polygon_filled({{5.0f, 4.8f}, {5.0f, 15.2f}, {13.2f, 10.0f}}, 0.9f);
      return true;
    case Icon::Rewind:
      triangle_left(c, 2.8f, 9.8f);
      triangle_left(c, 10.0f, 17.0f);
      return true;
    case Icon::FastForward:
      c.polygon_filled({{3.0f, 4.8f}, {3.0f, 15.2f}, {10.0f, 10.0f}}, 0.9f);
      c.polygon_filled({{10.2f, 4.8f}, {10.2f, 15.2f}, {17.2f, 10.0f}}, 0.9f);
      return true;
    case Icon::Repeat:
      repeat_arrows(c);
      return true;
    case Icon::RepeatOne:
      repeat_arrows(c);
      c.polyline({{9.0f, 9.0f}, {10.4f, 8.2f}, {10.4f, 11.8f}}, 0.38f);
      return true;
    case Icon::Shuffle:
      c.polyline({{3.2f, 6.0f}, {6.4f, 6.0f}, {12.4f, 14.0f}, {16.6f, 14.0f}}, 1.2f);
      arrow_head(c, {16.6f, 14.0f}, 0.0f, 3.0f);
      c.polyline({{3.2f, 14.0f}, {6.4f, 14.0f}, {12.4f, 6.0f}, {16.6f, 6.0f}}, 1.2f);
      arrow_head(c, {16.6f, 6.0f}, 0.0f, 3.0f);
      return true;
    case Icon::Music:
      c.polyline({{8.3f, 14.4f}, {8.3f, 5.4f}, {16.3f, 3.6f}, {16.3f, 12.6f}}, 0.38f);
      c.dot(6.0f, 14.6f, 2.3f);
      c.dot(14.0f, 12.8f, 2.3f);
      return true;
    case Icon::VolumeHigh:
      speaker(c);
      c.arc(10.0f, 10.0f, 3.2f, -0.9f, 0.9f, 8);
      c.arc(10.0f, 10.0f, 6.2f, -0.95f, 0.95f, 12);
      return true;
    case Icon::VolumeLow:
      speaker(c);
      c.arc(10.0f, 10.0f, 3.2f, -0.9f, 0.9f, 8);
      return true;
    case Icon::VolumeMute:
      speaker(c);
      c.line(12.8f, 7.8f, 17.2f, 12.2f, 1.42f);
      c.line(17.2f, 7.8f, 12.8f, 12.2f, 1.42f);
      return true;
    case Icon::Mic:
      microphone(c);
      return true;
    case Icon::MicOff:
      microphone(c);
      slash(c);
      return true;
    case Icon::Headphones: {
      std::vector<ui::Vec2> band{{3.4f, 13.0f}};
      append_arc(band, {10.0f, 10.6f}, 6.6f, kPi, 2.0f * kPi, 16);
      band.push_back({16.6f, 13.0f});
      c.polyline(band, 0.0f);
      c.rect_stroke_middle(3.4f, 11.4f, 6.8f, 16.8f, 1.4f);
      c.rect_stroke_middle(13.2f, 11.4f, 16.6f, 16.8f, 1.4f);
      return true;
    }
    case Icon::Speaker:
      c.rect_stroke_middle(4.4f, 2.8f, 15.6f, 17.2f, 2.0f);
      c.dot(10.0f, 6.4f, 1.05f);
      c.circle(10.0f, 12.2f, 3.0f);
      return true;
    case Icon::Piano:
      c.rect_stroke_middle(3.0f, 4.0f, 17.0f, 16.0f, 1.6f);
      for (const float x : {6.5f, 10.0f, 13.5f}) {
        c.line(x, 10.6f, x, 16.0f, 1.42f);
        c.rect_filled(x - 1.1f, 4.0f, x + 1.1f, 10.8f, 0.4f);
      }
      return true;
    case Icon::Metronome:
      c.polygon({{7.6f, 3.0f}, {12.4f, 3.0f}, {15.6f, 16.8f}, {4.4f, 16.8f}}, 0.8f);
      c.line(5.6f, 13.2f, 14.4f, 13.2f, 1.42f);
      c.line(10.0f, 13.2f, 14.6f, 5.0f, 1.42f);
      return true;
    case Icon::RegionAdd:
      c.polyline({{9.0f, 3.6f}, {3.6f, 3.6f}, {3.6f, 16.4f}, {16.4f, 16.4f}, {16.4f, 11.0f}}, 1.8f);
      plus(c, 14.2f, 5.8f, 2.4f);
      c.line(11.2f, 8.8f, 7.4f, 12.6f, 1.42f);
      c.polyline({{7.2f, 9.0f}, {7.2f, 12.8f}, {11.0f, 12.8f}}, 0.38f);
      return true;
    case Icon::TuningFork: {
      std::vector<ui::Vec2> prongs{{7.0f, 3.2f}, {7.0f, 9.0f}};
      append_arc(prongs, {10.0f, 9.0f}, 3.0f, kPi, 0.0f, 10);
      prongs.push_back({13.0f, 3.2f});
      c.polyline(prongs, 0.0f);
      c.line(10.0f, 12.0f, 10.0f, 17.0f, 1.8f);
      return true;
    }
    case Icon::MidiPort:
      c.circle(10.0f, 10.0f, 7.2f);
      for (int k = 0; k <= 4; ++k) {
        const float a = kPi * (1.0f + static_cast<float>(k) / 4.0f);
        c.dot(10.0f + 4.0f * std::cos(a), 10.6f + 4.0f * std::sin(a), 0.95f);
      }
      c.line(8.8f, 14.6f, 11.2f, 14.6f, 1.42f);
      return true;
    case Icon::Connector:
      c.polygon({{7.6f, 10.0f}, {12.0f, 5.6f}, {14.4f, 8.0f}, {10.0f, 12.4f}}, 0.6f);
      c.line(12.6f, 6.2f, 14.8f, 4.0f, 1.42f);
      c.line(13.8f, 7.4f, 16.0f, 5.2f, 1.42f);
      c.bezier(8.8f, 11.2f, 6.6f, 13.4f, 6.0f, 13.0f, 3.4f, 16.6f, 10);
      return true;
    case Icon::Video:
      c.rect_stroke_middle(2.8f, 5.4f, 12.8f, 14.6f, 1.8f);
      c.polygon({{12.8f, 8.6f}, {17.2f, 6.0f}, {17.2f, 14.0f}, {12.8f, 11.4f}}, 0.45f);
      return true;
    case Icon::Camera:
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
      return true;
    default:
      return false;
  }
}

}  // namespace ostrel
