#include "discovery/reply.h"

#include <fmt/format.h>

#include <array>

#include "bundle/path_text.h"
#include "vst3/abi/factory.h"

namespace vst3host {

namespace json = base::json;

namespace {

constexpr std::array<std::string_view, 2> kReplyFields = {"version", "result"};
constexpr std::array<std::string_view, 6> kClassFields = {
    "uid", "name", "vendor", "version", "sub_categories", "orvath_product_id"};
constexpr std::array<std::string_view, 2> kResultVariants = {"Ok", "Err"};

std::optional<std::string> encode(json::Value result) {
  json::Value reply = json::Value::object();
  reply.set("version", 1);
  reply.set("result", std::move(result));
  auto text = json::write(reply);
  if (!text) return std::nullopt;
  return std::move(*text);
}

json::Value err_value(std::string_view text) {
  return json::Value::object().set("Err", json::Value(text));
}

std::optional<std::string> limited(std::optional<std::string> text) {
  if (text && text->size() > kMaxReplyBytes) return encode(err_value(kReplyTooLargeText));
  return text;
}

// One FactoryClass record, read strictly.
struct FactoryClass {
  std::string uid, name, vendor, version, sub_categories;
  std::optional<std::string> product_id;
};

std::expected<FactoryClass, json::JsonError> read_class(const json::Value& v) {
  static constexpr json::RecordShape kShape{"FactoryClass", kClassFields,
                                            json::UnknownFields::Refuse};
  auto record = json::RecordReader::open(v, kShape);
  if (!record) return std::unexpected(std::move(record.error()));
  FactoryClass c;
  std::string* const texts[] = {&c.uid, &c.name, &c.vendor, &c.version, &c.sub_categories};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    auto text = record->get<std::string>(kClassFields[i]);
    if (!text) return std::unexpected(std::move(text.error()));
    *texts[i] = std::move(*text);
  }
  auto product = record->get_optional<std::string>("orvath_product_id");
  if (!product) return std::unexpected(std::move(product.error()));
  c.product_id = std::move(*product);
  return c;
}

// The reply's shape: version, then either the classes or the child's error text.
struct Reply {
  std::uint8_t version = 0;
  bool ok = false;
  std::vector<FactoryClass> classes;
  std::string error;
};

std::expected<Reply, json::JsonError> read_reply(std::string_view bytes) {
  auto doc = json::parse(bytes);
  if (!doc) return std::unexpected(std::move(doc.error()));
  static constexpr json::RecordShape kShape{"Reply", kReplyFields, json::UnknownFields::Refuse};
  auto record = json::RecordReader::open(*doc, kShape);
  if (!record) return std::unexpected(std::move(record.error()));
  Reply reply;
  auto version = record->get<std::uint8_t>("version");
  if (!version) return std::unexpected(std::move(version.error()));
  reply.version = *version;

  auto result = record->required("result");
  if (!result) return std::unexpected(std::move(result.error()));
  const json::Value& r = result->get();
  if (!r.is_object() || r.as_object().size() != 1) {
    return std::unexpected(r.is_object() ? json::custom_error(r, "expected map with a single key")
                                         : json::invalid_type(r, "enum ProbeResult"));
  }
  const json::Member& member = r.as_object().front();
  auto variant = json::read_variant(json::Value(member.key), kResultVariants);
  if (!variant) {
    json::JsonError e = std::move(variant.error());
    e.line = member.key_position.line;
    e.column = member.key_position.column;
    return std::unexpected(std::move(e));
  }
  if (*variant == 0) {
    reply.ok = true;
    auto list = json::read_array(member.value);
    if (!list) return std::unexpected(std::move(list.error()));
    reply.classes.reserve(list->get().size());
    for (const json::Value& item : list->get()) {
      auto c = read_class(item);
      if (!c) return std::unexpected(std::move(c.error()));
      reply.classes.push_back(std::move(*c));
    }
  } else {
    auto text = json::read<std::string>(member.value);
    if (!text) return std::unexpected(std::move(text.error()));
    reply.error = std::move(*text);
  }
  return reply;
}

}  // namespace

std::optional<std::string> encode_reply_ok(json::Value ok) {
  return limited(encode(json::Value::object().set("Ok", std::move(ok))));
}

std::optional<std::string> encode_reply_err(std::string_view text) {
  // Error texts carry paths and loader messages of any encoding.
  return limited(encode(err_value(valid_text(text))));
}

json::Value factory_classes_value(const std::vector<PluginDescriptor>& classes) {
  json::Value list = json::Value::array();
  for (const PluginDescriptor& d : classes) {
    json::Value c = json::Value::object();
    c.set("uid", d.uid)
        .set("name", d.name)
        .set("vendor", d.vendor)
        .set("version", d.version)
        .set("sub_categories", d.sub_categories)
        .set("orvath_product_id", json::Value::optional(d.orvath_product_id));
    list.push(std::move(c));
  }
  return list;
}

std::expected<std::vector<PluginDescriptor>, Vst3ScanError> decode_probe_reply(
    std::string_view bytes, const std::filesystem::path& bundle_path,
    const std::filesystem::path& module_path) {
  const auto invalid = [](std::string detail) {
    return std::unexpected(Vst3ScanError{Vst3ScanError::InvalidReply{std::move(detail)}});
  };
  auto reply = read_reply(bytes);
  if (!reply) return invalid(reply.error().text());
  if (reply->version != 1) return invalid(fmt::format("unsupported version {}", reply->version));
  if (!reply->ok)
    return std::unexpected(Vst3ScanError{Vst3ScanError::InspectionFailed{std::move(reply->error)}});
  if (reply->classes.size() > kMaxReplyClasses) return invalid("too many classes");

  std::vector<PluginDescriptor> descriptors;
  descriptors.reserve(reply->classes.size());
  for (FactoryClass& c : reply->classes) {
    if (auto uid = parse_class_uid(c.uid); !uid) return invalid(to_string(uid.error()));
    descriptors.push_back(PluginDescriptor{
        .uid = std::move(c.uid),
        .name = std::move(c.name),
        .vendor = std::move(c.vendor),
        .version = std::move(c.version),
        .category = vst3::abi::kVstAudioEffectClass,
        .sub_categories = std::move(c.sub_categories),
        .bundle_path = bundle_path,
        .module_path = module_path,
        .orvath_product_id = std::move(c.product_id),
    });
  }
  return descriptors;
}

}  // namespace vst3host
