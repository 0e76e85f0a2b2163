/*
 * Converts bytes to padded base64 text and back, accepting only the canonical form when decoding.
 * Both directions share kAlphabet, and the reverse table kValues is derived from it at compile
 * time, so the two cannot disagree. Decoding checks length, padding and symbols before it writes a
 * byte, and reports the first problem as text with an offset.
 */
#include "base/base64.h"

#include <fmt/format.h>

#include <array>

namespace base {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kInvalid);
  // Symbols outside the alphabet, '=' among them, keep kInvalid, which no six-bit value can equal.
  for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  return values;
}
constexpr std::array<std::uint8_t, 256> kValues = make_values();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(base64_encoded_length(bytes.size()));
  std::size_t i = 0;
  // Three bytes become four six-bit indexes: "Man" is 0x4D616E, whose top six bits are 19, giving
  // 'T', and the whole group gives "TWFu".
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t word = (std::uint32_t{bytes[i]} << 16) |
                               (std::uint32_t{bytes[i + 1]} << 8) | std::uint32_t{bytes[i + 2]};
    out.push_back(kAlphabet[word >> 18]);
    out.push_back(kAlphabet[(word >> 12) & 63]);
    out.push_back(kAlphabet[(word >> 6) & 63]);
    out.push_back(kAlphabet[word & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest != 0) {
    // The missing bytes count as zero, so the spare bits come out zero as the decoder demands: the
    // single byte 0x41 gives "QQ==".
    std::uint32_t word = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) word |= std::uint32_t{bytes[i + 1]} << 8;
    out.push_back(kAlphabet[word >> 18]);
    out.push_back(kAlphabet[(word >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(word >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0)
    return std::unexpected(fmt::format("invalid length {} (not a multiple of 4)", text.size()));
  // Padding may only fill the last one or two places of the last quantum.
  std::size_t padding = 0;
  while (padding < text.size() && padding < 3 && text[text.size() - 1 - padding] == '=') ++padding;
  // Three '=' would leave one symbol, six bits, too few for a byte: "A===" is refused at offset 1.
  if (padding == 3)
    return std::unexpected(fmt::format("invalid padding at offset {}", text.size() - 3));
  const std::size_t data_end = text.size() - padding;
  for (std::size_t i = 0; i < data_end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') return std::unexpected(fmt::format("invalid padding at offset {}", i));
    if (kValues[c] == kInvalid)
      return std::unexpected(fmt::format("invalid symbol 0x{:02X} at offset {}", c, i));
  }

  std::vector<std::uint8_t> out;
  // Eight symbols with one '=' give 8 / 4 * 3 - 1 = 5 bytes. Padding implies at least four
  // symbols, so this cannot wrap below zero.
  out.reserve(text.size() / 4 * 3 - padding);
  const auto value = [&](std::size_t i) {
    return std::uint32_t{kValues[static_cast<unsigned char>(text[i])]};
  };
  std::size_t i = 0;
  for (; i + 4 <= data_end; i += 4) {
    const std::uint32_t word =
        (value(i) << 18) | (value(i + 1) << 12) | (value(i + 2) << 6) | value(i + 3);
    out.push_back(static_cast<std::uint8_t>(word >> 16));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
    out.push_back(static_cast<std::uint8_t>(word));
  }
  if (padding != 0) {
    // Two symbols carry one byte (4 spare bits), three carry two bytes (2 spare bits);
    // the spare bits of the last symbol must be zero in the canonical form.
    const std::size_t last = data_end - 1;
    // In "QR==" the 'R' is 17, and 17 & 0x0F is 1, so it is refused; "QQ==" passes with 16.
    const std::uint32_t spare_mask = padding == 2 ? 0x0F : 0x03;
    if ((value(last) & spare_mask) != 0)
      return std::unexpected(
          fmt::format("non-zero trailing bits in symbol '{}' at offset {}", text[last], last));
    std::uint32_t word = (value(i) << 18) | (value(i + 1) << 12);
    if (padding == 1) word |= value(i + 2) << 6;
    out.push_back(static_cast<std::uint8_t>(word >> 16));
    if (padding == 1) out.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  return out;
}

}  // namespace base
