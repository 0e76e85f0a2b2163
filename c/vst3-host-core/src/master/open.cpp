// Finding, checking and opening the mix-bus class as master insert.

#include <system_error>

#include "base/ascii.h"
#include "master/master_bundle.h"
#include "vst3/mix_bus_class.h"
#include "vst3host/bundle_scanner.h"
#include "vst3host/module_registry.h"
#include "vst3host/plugin_state.h"

namespace vst3host {

namespace {

std::unexpected<Vst3HostError> invalid_stream() {
  return std::unexpected(
      Vst3HostError{Vst3HostError::StateEncoding{"invalid master component stream"}});
}

// The saved text as a record of the mix-bus class, refused unless it is the mix-bus
// plug-in's component framing: a 32-bit little-endian count and exactly that many
// payload bytes (1 to 16,384).
std::expected<SavedPluginState, Vst3HostError> checked_master_state(const std::string& text) {
  // Checked before decoding, so that an oversized text costs no decoding work.
  if (text.size() > kMaxMasterStateText) return invalid_stream();
  SavedPluginState record{master_class_uid(), text, ""};
  auto decoded = decode_saved_state(record.class_uid, record, true);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  const std::vector<std::uint8_t>& bytes = *decoded->component;
  // Five bytes are the four of the count and one of payload. This check also makes the four reads
  // below valid.
  if (bytes.size() < 5 || bytes.size() > kMaxMasterPayload + 4) return invalid_stream();
  // Each byte is widened before its shift; the top one, shifted as a signed int, could overflow.
  // Bytes 00 02 00 00 give 512, so the stream must be 516 bytes long.
  const std::uint32_t count = bytes[0] | (std::uint32_t{bytes[1]} << 8) |
                              (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
  if (count != bytes.size() - 4) return invalid_stream();
  // Returns the text record, not the decoded bytes; open_master_insert_at decodes it again for the
  // class it finds.
  return record;
}

}  // namespace

std::string master_class_uid() {
  return format_class_uid(vst3::kMixBusClassId.bytes);
}

// True only for an effect with the mix-bus class id whose product id is either absent or the
// master's.
bool is_master_insert_class(const PluginDescriptor& descriptor) {
  const std::string sub = base::ascii_lower(descriptor.sub_categories);
  // "Fx|Dynamics", "Instrument|Fx" and an empty text count as effects; "Instrument|Synth" does
  // not.
  const bool effect =
      sub.find("fx") != std::string::npos || sub.find("instrument") == std::string::npos;
  if (!effect) return false;
  auto uid = parse_class_uid(descriptor.uid);
  if (!uid) return false;
  for (std::size_t i = 0; i < uid->size(); ++i)
    if ((*uid)[i] != vst3::kMixBusClassId.bytes[i]) return false;
  return !descriptor.orvath_product_id || *descriptor.orvath_product_id == kMasterProductId;
}

std::expected<MasterInsert, Vst3HostError> open_master_insert_at(
    const std::optional<std::filesystem::path>& bundle, std::string_view host_name,
    ProcessConfig config, const std::optional<std::string>& saved_text) {
  // The saved text is judged before anything is looked for or loaded.
  std::optional<SavedPluginState> saved;
  if (saved_text) {
    auto checked = checked_master_state(*saved_text);
    if (!checked) return std::unexpected(std::move(checked.error()));
    saved = std::move(*checked);
  }

  // With an error code exists() does not throw, and a path that cannot be examined reads as
  // missing. The error names the bundle file only, not the path tried.
  std::error_code ec;
  if (!bundle || !std::filesystem::exists(*bundle, ec)) {
    std::string file(kMasterBundleName);
    file += ".vst3";
    return std::unexpected(Vst3HostError{Vst3HostError::BundleNotFound{std::move(file)}});
  }
  auto handle = open_bundle_handle(*bundle);
  if (!handle) return std::unexpected(std::move(handle.error()));
  auto classes = inspect_bundle(*bundle);
  if (!classes) return std::unexpected(std::move(classes.error()));
  // Points into `classes`, which must stay alive and unchanged until create has used the
  // descriptor. The first match wins.
  const PluginDescriptor* chosen = nullptr;
  for (const PluginDescriptor& c : *classes) {
    if (is_master_insert_class(c)) {
      chosen = &c;
      break;
    }
  }
  if (chosen == nullptr)
    return std::unexpected(
        Vst3HostError{Vst3HostError::ClassNotFound{std::string(kMasterBundleName)}});

  HostedPlugin::Options options;
  if (saved) {
    // Decoded against the uid of the class really found, before an instance is made, so a mismatch
    // costs no plug-in start.
    auto state = decode_saved_state(chosen->uid, *saved, true);
    if (!state) return std::unexpected(std::move(state.error()));
    options.saved_state = std::move(*state);
  }
  auto plugin = HostedPlugin::create((*handle)->shared(), *chosen, std::string(host_name), config,
                                     std::move(options));
  if (!plugin) return std::unexpected(std::move(plugin.error()));
  // The latency is taken from the prepared instance, so preparation comes before the range check.
  // Each early return from here on lets go of the plug-in.
  auto latency = (*plugin)->ensure_prepared();
  if (!latency) return std::unexpected(std::move(latency.error()));
  // MasterInsertProcessor allocates a delay ring of this many frames per channel, so the limit
  // also bounds that memory.
  if (*latency > kMaxMasterLatency)
    return std::unexpected(
        Vst3HostError{Vst3HostError::InvalidAudioConfiguration{"master latency out of range"}});
  return MasterInsert{std::move(*plugin), *latency};
}

// Adds only the bundle's location; a folder that cannot be determined reaches the other function
// as an empty path.
std::expected<MasterInsert, Vst3HostError> open_master_insert(
    std::string_view host_name, ProcessConfig config,
    const std::optional<std::string>& saved_text) {
  return open_master_insert_at(program_plugin_path(kMasterBundleName), host_name, config,
                               saved_text);
}

}  // namespace vst3host
