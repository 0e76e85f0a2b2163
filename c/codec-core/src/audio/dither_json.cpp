#include <string_view>

#include "codec/dither.h"

namespace codec {
namespace json = base::json;

namespace {
constexpr std::string_view kVariants[] = {"none", "tpdf"};
constexpr std::string_view kTpdfFields[] = {"seed"};
constexpr json::RecordShape kTpdfShape{"Tpdf", kTpdfFields, json::UnknownFields::Skip, true};
}  // namespace

json::Value dither_to_json(const Dither& dither) {
  if (dither.kind == Dither::Kind::None) return json::Value("none");
  json::Value body = json::Value::object();
  body.set("seed", dither.seed);
  json::Value v = json::Value::object();
  v.set("tpdf", std::move(body));
  return v;
}

std::expected<Dither, json::JsonError> dither_from_json(const json::Value& value) {
  auto variant = json::read_tagged_variant(value, kVariants);
  if (!variant) return std::unexpected(std::move(variant.error()));
  if (variant->index == 0) {
    if (variant->payload != nullptr && !variant->payload->is_null())
      return std::unexpected(json::invalid_type(*variant->payload, "unit variant"));
    return Dither::none();
  }
  if (variant->payload == nullptr)
    return std::unexpected(json::invalid_type(value, "struct variant Dither::Tpdf"));
  auto body = json::RecordReader::open(*variant->payload, kTpdfShape);
  if (!body) return std::unexpected(std::move(body.error()));
  auto seed = body->get<std::uint64_t>("seed");
  if (!seed) return std::unexpected(std::move(seed.error()));
  return Dither::tpdf(*seed);
}

}  // namespace codec
