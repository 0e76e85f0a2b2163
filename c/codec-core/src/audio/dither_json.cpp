/*
 * Converts a Dither to and from JSON: no dither is the bare string "none", while TPDF is an object
 * such as {"tpdf":{"seed":7}}. Reading resolves the variant tag first, then opens the payload as a
 * record, and returns the first error it meets.
 */
#include <string_view>

#include "codec/dither.h"

namespace codec {
namespace json = base::json;

namespace {
// Order matters: read compares the matched index with 0 to recognise "none".
constexpr std::string_view kVariants[] = {"none", "tpdf"};
constexpr std::string_view kTpdfFields[] = {"seed"};
constexpr json::RecordShape kTpdfShape{"Tpdf", kTpdfFields, json::UnknownFields::Skip, true};
}  // namespace

void DitherCodec::write(json::Writer& w, const Dither& dither) {
  if (dither.kind == Dither::Kind::None) {
    w.string("none");
    return;
  }
  w.begin_object();
  w.key("tpdf");
  w.begin_object();
  w.key("seed");
  w.integer(dither.seed);
  w.end_object();
  w.end_object();
}

std::expected<Dither, json::JsonError> DitherCodec::read(const json::Value& value) {
  auto variant = json::read_tagged_variant(value, kVariants);
  if (!variant) return std::unexpected(std::move(variant.error()));
  if (variant->index == 0) {
    // A JSON null passes as if no payload were there; any other value is a type error.
    if (variant->payload != nullptr && !variant->payload->is_null())
      return std::unexpected(json::invalid_type(*variant->payload, "unit variant"));
    return Dither::none();
  }
  // A tag without a payload carries no seed, so it is refused rather than given a default.
  if (variant->payload == nullptr)
    return std::unexpected(json::invalid_type(value, "struct variant Dither::Tpdf"));
  auto body = json::RecordReader::open(*variant->payload, kTpdfShape);
  if (!body) return std::unexpected(std::move(body.error()));
  auto seed = body->get<std::uint64_t>("seed");
  if (!seed) return std::unexpected(std::move(seed.error()));
  return Dither::tpdf(*seed);
}

}  // namespace codec
