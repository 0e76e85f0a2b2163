/*
 * Reads a version text strictly into numbers and identifier lists, writes it back, and orders two
 * versions. Parsing cuts from the right: build metadata after the first '+', the pre-release after
 * the first '-' of what is left, then three numbers; one malformed piece fails the whole parse.
 * The comparison builds on what parsing ensures, namely identifiers that are not empty and hold
 * letters, digits and hyphens. Build metadata counts as the last tie-break, so 1.0.0 ranks before
 * 1.0.0+1.
 */
#include "update/semver.h"

#include <algorithm>
#include <charconv>

namespace update {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  // True for an empty text as well, so a caller that cares has to test for emptiness itself, as
  // parse_number does.
  return std::all_of(s.begin(), s.end(), is_digit);
}

std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;  // beyond 64 bits
  return v;
}

// Dot-separated identifiers; pre-release numbers may not carry leading zeros.
std::optional<std::vector<std::string>> parse_identifiers(std::string_view s, bool pre_release) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    // The last identifier has no dot after it, so npos is clamped to the end of the text. With
    // "a." the second round starts at the end, finds an empty identifier and refuses the text.
    const std::size_t dot = std::min(s.find('.', start), s.size());
    const std::string_view id = s.substr(start, dot - start);
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return std::nullopt;
    if (pre_release && id.size() > 1 && id[0] == '0' && all_digits(id)) return std::nullopt;
    out.emplace_back(id);
    if (dot == s.size()) return out;
    start = dot + 1;
  }
}

// Numeric identifiers compare by value whatever their length (longer digit runs
// without leading zeros are larger); equal values with more leading zeros (build
// metadata only) rank after, so that the order stays total.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  const auto strip = [](std::string_view s) {
    const std::size_t nz = s.find_first_not_of('0');
    return nz == std::string_view::npos ? std::string_view("0") : s.substr(nz);
  };
  const std::string_view sa = strip(a), sb = strip(b);
  if (sa.size() != sb.size()) return sa.size() <=> sb.size();
  // At equal length, text order of digits is numeric order, so nothing is converted and no length
  // can overflow.
  if (const auto c = sa.compare(sb); c != 0) return c <=> 0;
  return a.size() <=> b.size();
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) return compare_numeric(a, b);
  // A purely numeric identifier ranks before one with a letter or hyphen: 99 comes before a.
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (const auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // When the common part is equal, the shorter list ranks first: alpha comes before alpha.1.
  return a.size() <=> b.size();
}

void append_joined(std::string& out, char lead, const std::vector<std::string>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    out.push_back(i == 0 ? lead : '.');
    out += ids[i];
  }
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view rest = text;
  // The '+' is handled first because build metadata may contain hyphens: in 1.0.0+a-b the '-' must
  // not start a pre-release.
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(rest.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::move(*build);
    rest = rest.substr(0, plus);
  }
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    auto pre = parse_identifiers(rest.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = std::move(*pre);
    rest = rest.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = i < 2 ? rest.find('.') : rest.size();
    if (dot == std::string_view::npos) return std::nullopt;
    const auto n = parse_number(rest.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view();
  }
  return v;
}

std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  append_joined(out, '-', pre);
  append_joined(out, '+', build);
  return out;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major <=> b.major;
  if (a.minor != b.minor) return a.minor <=> b.minor;
  if (a.patch != b.patch) return a.patch <=> b.patch;
  // A release ranks after its pre-releases: 1.0.0-rc.1 comes before 1.0.0. compare_lists alone
  // would put the empty list first.
  if (a.pre.empty() != b.pre.empty()) {
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (const auto c = compare_lists(a.pre, b.pre); c != 0) return c;
  return compare_lists(a.build, b.build);
}

}  // namespace update
