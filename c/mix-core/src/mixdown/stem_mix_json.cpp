/*
 * Converts a StemMix to a JSON object and back through the same four keys.
 */
#include <string_view>

#include "mix/stem_mix.h"

namespace mix {
namespace json = base::json;

namespace {
// Order matters: an array is read by position, so [2.0,-0.25] gives gain 2.0 and pan -0.25.
constexpr std::string_view kFields[] = {"gain", "pan", "mute", "solo"};
constexpr json::RecordShape kShape{"StemMix", kFields, json::UnknownFields::Refuse, true, 0};
}  // namespace

json::Value stem_mix_to_json(const StemMix& mix) {
  json::Value v = json::Value::object();
  v.set("gain", mix.gain).set("pan", mix.pan).set("mute", mix.mute).set("solo", mix.solo);
  return v;
}

std::expected<StemMix, json::JsonError> stem_mix_from_json(const json::Value& value) {
  auto reader = json::RecordReader::open(value, kShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  StemMix mix;
  // Each fallback is the member's own default, so an absent field keeps it. Ranges are left to
  // StemMix::validate.
  BASE_JSON_READ(mix.gain, reader->get_present_or("gain", mix.gain));
  BASE_JSON_READ(mix.pan, reader->get_present_or("pan", mix.pan));
  BASE_JSON_READ(mix.mute, reader->get_present_or("mute", mix.mute));
  BASE_JSON_READ(mix.solo, reader->get_present_or("solo", mix.solo));
  return mix;
}

}  // namespace mix
