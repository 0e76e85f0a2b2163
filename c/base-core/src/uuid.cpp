/*
 * Parses, formats and draws UUIDs kept as two 64-bit halves, and carries them through JSON as
 * text. Parsing strips a urn prefix or braces, then takes 32 plain digits or five hyphenated
 * groups, and gathers the digits for from_digits to pack. The JSON functions rest on to_string and
 * parse_uuid, so both forms accept and produce the same text.
 */
#include "base/uuid.h"
#include "base/uuid_json.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/ascii.h"

namespace base {

namespace {

constexpr std::string_view kParseFailed = "UUID parsing failed: ";
constexpr std::array<std::size_t, 5> kGroupLengths = {8, 4, 4, 4, 12};

int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string failure(std::string reason) {
  return std::string(kParseFailed) + reason;
}

// `index` counts from 0 in the whole given text, while the message counts from 1.
std::string bad_character(char c, std::size_t index) {
  return failure(
      fmt::format("invalid character: expected [0-9a-fA-F-], found `{}` at {}", c, index + 1));
}

// `digits` holds exactly the 32 hexadecimal digits, checked by the caller.
Uuid from_digits(std::string_view digits) {
  Uuid id;
  for (std::size_t i = 0; i < 32; ++i) {
    const auto d = static_cast<std::uint64_t>(hex_digit(digits[i]));
    // The first 16 digits fill `high` and the rest `low`; after 16 shifts of four bits the first
    // digit sits in the top bits.
    if (i < 16)
      id.high = (id.high << 4) | d;
    else
      id.low = (id.low << 4) | d;
  }
  return id;
}

}  // namespace

std::string to_string(const Uuid& id) {
  // A high half of 0x0123456789abcdef prints as 01234567-89ab-cdef; the low half splits into 16
  // and 48 bits.
  return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", id.high >> 32, (id.high >> 16) & 0xFFFF,
                     id.high & 0xFFFF, id.low >> 48, id.low & 0xFFFFFFFFFFFFull);
}

std::expected<Uuid, std::string> parse_uuid(std::string_view text) {
  std::size_t offset = 0;  // index of `body` within `text`, for the messages
  std::string_view body = text;
  constexpr std::string_view kUrn = "urn:uuid:";
  if (body.size() >= kUrn.size() && ascii_iequals(body.substr(0, kUrn.size()), kUrn)) {
    body.remove_prefix(kUrn.size());
    offset = kUrn.size();
  } else if (!body.empty() && body.front() == '{') {
    // A lone "{" is refused here, because its last character is not "}". The body therefore has at
    // least two characters and the subtraction below cannot wrap.
    if (body.back() != '}')
      return std::unexpected(failure("invalid format: a braced UUID must end with `}`"));
    body = body.substr(1, body.size() - 2);
    offset = 1;
  }

  std::string digits;
  digits.reserve(32);
  if (body.find('-') == std::string_view::npos) {
    // Plain digits are accepted without decoration only: 32 digits in braces fail here, and the
    // message gives the length of the whole text.
    if (offset != 0 || body.size() != 32)
      return std::unexpected(failure(fmt::format(
          "invalid length: expected 32 digits or the 8-4-4-4-12 pattern, found {} characters",
          text.size())));
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (hex_digit(body[i]) < 0) return std::unexpected(bad_character(body[i], offset + i));
      digits.push_back(body[i]);
    }
    return from_digits(digits);
  }

  std::size_t group = 0;
  std::size_t group_start = 0;
  for (std::size_t i = 0; i <= body.size(); ++i) {
    // The loop runs one step past the last character, so the end of the text closes the final
    // group just as a hyphen does.
    if (i == body.size() || body[i] == '-') {
      const std::size_t length = i - group_start;
      // Groups beyond the fifth have no expected length; they are merely counted and refused after
      // the loop, so from_digits gets exactly 32 digits.
      if (group < kGroupLengths.size() && length != kGroupLengths[group])
        return std::unexpected(
            failure(fmt::format("invalid group length in group {}: expected {}, found {}", group,
                                kGroupLengths[group], length)));
      ++group;
      group_start = i + 1;
      continue;
    }
    if (hex_digit(body[i]) < 0) return std::unexpected(bad_character(body[i], offset + i));
    digits.push_back(body[i]);
  }
  if (group != kGroupLengths.size())
    return std::unexpected(
        failure(fmt::format("invalid group count: expected 5, found {}", group)));
  return from_digits(digits);
}

Uuid random_uuid() {
  std::uint64_t words[2] = {0, 0};
  auto* bytes = reinterpret_cast<unsigned char*>(words);
  std::size_t filled = 0;
  while (filled < sizeof words) {
    // getrandom may deliver fewer bytes than asked for, so the loop goes on from `filled`; an
    // interrupted call is repeated.
    const ssize_t n = getrandom(bytes + filled, sizeof words - filled, 0);
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // The kernel's source is always there on a supported system; without it no
      // identity could be trusted to be unique.
      std::fprintf(stderr, "the system random source failed: %s\n", std::strerror(errno));
      std::abort();
    }
  }
  Uuid id{words[0], words[1]};
  // Marks the value as a random UUID: the third group starts with 4, and the top two bits of `low`
  // become 10, so the fourth group starts with 8, 9, a or b.
  id.high = (id.high & ~0xF000ull) | 0x4000ull;
  id.low = (id.low & ~(0xC000ull << 48)) | (0x8000ull << 48);
  return id;
}

json::Value uuid_to_json(const Uuid& id) {
  return json::Value(to_string(id));
}

std::expected<Uuid, json::JsonError> uuid_from_json(const json::Value& value) {
  if (!value.is_string())
    return std::unexpected(json::invalid_type(value, "a formatted UUID string"));
  auto id = parse_uuid(value.as_string());
  if (!id) return std::unexpected(json::custom_error(value, std::move(id.error())));
  return *id;
}

}  // namespace base
