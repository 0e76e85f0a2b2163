// JSON writer: compact or two-space-indented text with the suite's fixed number layout.

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/json.h"
#include "json_utf8.h"

namespace base::json {
namespace {

// Lays out the shortest round-trip digits of `v` (from std::to_chars) the way
// every writer of the suite prints floats: plain decimals for magnitudes from
// 1e-5 up to 10^threshold, scientific otherwise, with ".0" on whole numbers and
// exponents without padding or plus sign ("1e-7", "1e16", "1.5e300").
template <class F>
void append_float(std::string& out, F v, int threshold) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));  // "-1.234e+05"
  if (!sci.empty() && sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_at + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  const int n = static_cast<int>(digits.size());
  const int kk = exponent + 1;  // 10^(kk-1) <= |v| < 10^kk
  const int k = kk - n;         // v = digits x 10^k
  if (k >= 0 && kk <= threshold) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= threshold) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    char eb[16];
    auto er = std::to_chars(eb, eb + sizeof eb, kk - 1);
    out.append(eb, er.ptr);
  }
}

void append_integer(std::string& out, auto v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

bool append_string(std::string& out, std::string_view s) {
  if (!detail::is_valid_utf8(s)) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return true;
}

struct Writer {
  std::string& out;
  bool pretty;

  void newline(std::size_t depth) {
    out += '\n';
    out.append(depth * 2, ' ');
  }

  bool value(const Value& v, std::size_t depth) {
    switch (v.kind()) {
      case Kind::Null:
        out += "null";
        return true;
      case Kind::Bool:
        out += v.as_bool() ? "true" : "false";
        return true;
      case Kind::Number:
        switch (v.number_kind()) {
          case NumberKind::Unsigned:
            append_integer(out, v.as_unsigned());
            break;
          case NumberKind::Signed:
            append_integer(out, v.as_signed());
            break;
          case NumberKind::Float64:
            append_float(out, v.as_double(), 16);
            break;
          case NumberKind::Float32:
            append_float(out, static_cast<float>(v.as_double()), 13);
            break;
        }
        return true;
      case Kind::String:
        return append_string(out, v.as_string());
      case Kind::Array: {
        const Array& a = v.as_array();
        out += '[';
        for (std::size_t i = 0; i < a.size(); ++i) {
          if (i) out += ',';
          if (pretty) newline(depth + 1);
          if (!value(a[i], depth + 1)) return false;
        }
        if (pretty && !a.empty()) newline(depth);
        out += ']';
        return true;
      }
      case Kind::Object: {
        const Object& o = v.as_object();
        out += '{';
        for (std::size_t i = 0; i < o.size(); ++i) {
          if (i) out += ',';
          if (pretty) newline(depth + 1);
          if (!append_string(out, o[i].key)) return false;
          out += pretty ? ": " : ":";
          if (!value(o[i].value, depth + 1)) return false;
        }
        if (pretty && !o.empty()) newline(depth);
        out += '}';
        return true;
      }
    }
    return true;
  }
};

}  // namespace

std::expected<void, JsonError> write_to(std::string& out, const Value& value,
                                        const WriteOptions& options) {
  const std::size_t start = out.size();
  Writer w{out, options.pretty};
  if (!w.value(value, 0)) {
    out.resize(start);
    return std::unexpected(JsonError{"string is not valid UTF-8", 0, 0});
  }
  return {};
}

std::expected<std::string, JsonError> write(const Value& value, const WriteOptions& options) {
  std::string out;
  out.reserve(128);
  auto r = write_to(out, value, options);
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

std::string format_float(double v) {
  std::string s;
  append_float(s, v, 16);
  return s;
}

std::string format_float(float v) {
  std::string s;
  append_float(s, v, 13);
  return s;
}

}  // namespace base::json
