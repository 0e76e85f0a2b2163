/*
 * Checks how an output device, a buffer size and a stream format are chosen, with a scripted fake
 * host in place of real hardware. The device tests fill FakeDeviceScript values, wrap them in a
 * host through host_with and look a device up with find_output_device; the format tests then pass
 * that device to output_format. The host stays shared with the test, which edits its scripts part
 * way through and looks the device up again before the next check.
 */
#include "audio_device/output_format.h"

#include <gtest/gtest.h>

#include "audio_device/fake_backend.h"

namespace audio_device {
namespace {

TEST(ChooseBufferFrames, ClampsRequestAndDeviceRange) {
  struct Case {
    std::uint32_t requested;
    std::optional<BufferSizeRange> range;
    std::uint32_t expected;
  };
  // Without a device range the request is held between 16 and 16384 frames, and 0 gives 512. A
  // device range can take the result below 16: a request of 16 against 0 to 8 gives 8.
  const Case cases[] = {
      {8, std::nullopt, 16},
      {20000, std::nullopt, 16384},
      {0, std::nullopt, 512},
      {64, BufferSizeRange{128, 1024}, 128},
      {4096, BufferSizeRange{1024, 128}, 1024},  // limits given in either order
      {256, BufferSizeRange{0, 0}, 256},         // a zero range says nothing
      {16, BufferSizeRange{0, 8}, 8},            // low limit raised to 1
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose_buffer_frames(c.requested, c.range), c.expected) << c.requested;
}

std::shared_ptr<FakeHost> host_with(std::vector<FakeDeviceScript> devices) {
  auto host = std::make_shared<FakeHost>();
  host->devices = std::move(devices);
  return host;
}

TEST(FindOutputDevice, DefaultNamedAndMissing) {
  std::vector<FakeDeviceScript> devices(10);
  for (int i = 0; i < 10; ++i) devices[i].name = "dev" + std::to_string(i);
  devices[1].name.reset();  // unreadable names are skipped
  auto host = host_with(devices);

  auto named = find_output_device(*host, std::string("dev7"));
  ASSERT_TRUE(named);
  EXPECT_EQ(*(*named)->name(), "dev7");

  auto missing = find_output_device(*host, std::string("speakers"));
  ASSERT_FALSE(missing);
  // The message lists at most eight names. Of the ten devices dev1 has no readable name, so dev9
  // would be the ninth name and is left out.
  EXPECT_EQ(error_text(missing.error()),
            "audio device error: output device not found: speakers; available output devices: "
            "dev0, dev2, dev3, dev4, dev5, dev6, dev7, dev8");

  // With no names to offer, the message ends after the requested name instead of adding an empty
  // list.
  host->devices.clear();
  EXPECT_EQ(find_output_device(*host, std::string("x")).error().text, "output device not found: x");
  EXPECT_EQ(find_output_device(*host, std::nullopt).error().text,
            "no default output device available");
  // A failed enumeration gets its own message, so it can't be mistaken for a device that is
  // absent.
  host->enumeration_failure = "bus gone";
  EXPECT_EQ(find_output_device(*host, std::string("x")).error().text,
            "could not enumerate output devices: bus gone");
}

TEST(OutputFormat, PicksPreferredRateFromRanges) {
  FakeDeviceScript script;
  script.name = "d";
  script.default_config = DeviceConfig{48000, 2, SampleFormat::F32, BufferSizeRange{64, 4096}};
  script.ranges = std::vector<SupportedConfigRange>{
      {8000, 32000, 2, SampleFormat::F32, std::nullopt},
      {44100, 44100, 2, SampleFormat::I16, BufferSizeRange{32, 32}},
      {44100, 96000, 2, SampleFormat::F32, BufferSizeRange{128, 256}},
  };
  auto host = host_with({script});
  auto device = std::move(*find_output_device(*host, std::nullopt));

  // No rate, or the default's own rate, returns the default config whole. Its 64 to 4096 buffer
  // range stays, although the third range also covers 48000 and has 128 to 256.
  EXPECT_EQ(*output_format(*device, std::nullopt), *script.default_config);
  EXPECT_EQ(*output_format(*device, 48000u), *script.default_config);
  // Same channels and format win over an earlier covering range.
  EXPECT_EQ(*output_format(*device, 44100u),
            (DeviceConfig{44100, 2, SampleFormat::F32, BufferSizeRange{128, 256}}));
  // No range covers the rate: the default, at the default rate.
  EXPECT_EQ(*output_format(*device, 192000u), *script.default_config);
}

TEST(OutputFormat, FallsBackToAnotherFormatOrTheDefault) {
  FakeDeviceScript script;
  script.default_config = DeviceConfig{48000, 2, SampleFormat::F32, std::nullopt};
  script.ranges =
      std::vector<SupportedConfigRange>{{44100, 44100, 2, SampleFormat::I16, std::nullopt}};
  auto host = host_with({script});
  auto device = std::move(*find_output_device(*host, std::nullopt));
  // The one range that covers 44100 is I16, so the requested rate wins over the default's F32.
  EXPECT_EQ(*output_format(*device, 44100u),
            (DeviceConfig{44100, 2, SampleFormat::I16, std::nullopt}));

  // Unreadable ranges are no error: the result falls back to the default and its 48000, not the
  // requested 44100.
  host->devices[0].ranges = std::unexpected(std::string("no ranges"));
  device = std::move(*find_output_device(*host, std::nullopt));
  EXPECT_EQ(output_format(*device, 44100u)->sample_rate, 48000u);

  // An unreadable default config is an error, as there is nothing left to fall back to.
  host->devices[0].default_config = std::unexpected(std::string("busy"));
  device = std::move(*find_output_device(*host, std::nullopt));
  EXPECT_EQ(error_text(output_format(*device, std::nullopt).error()),
            "audio device error: could not read the default output format: busy");
}

}  // namespace
}  // namespace audio_device
