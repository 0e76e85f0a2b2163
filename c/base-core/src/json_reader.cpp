// Strict recursive-descent JSON reader with line and column in every error.

#include <charconv>
#include <cmath>
#include <system_error>

#include "base/json.h"
#include "json_utf8.h"

namespace base::json {
namespace {

class Reader {
 public:
  Reader(std::string_view text, const ParseOptions& options)
      : s_(text), max_depth_(options.max_depth) {}

  std::expected<Value, JsonError> run() {
    skip_ws();
    Value v;
    if (!value(v, 0)) return std::unexpected(std::move(error_));
    skip_ws();
    if (i_ < s_.size()) {
      fail("trailing characters");
      return std::unexpected(std::move(error_));
    }
    return v;
  }

 private:
  std::string_view s_;
  std::size_t max_depth_;
  std::size_t i_ = 0;
  std::uint32_t line_ = 1;
  std::size_t line_start_ = 0;
  JsonError error_;

  Position here() const {
    const std::size_t col = i_ - line_start_ + 1;
    return {line_, col > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(col)};
  }

  bool fail(std::string message) {
    const Position p = here();
    error_ = JsonError{std::move(message), p.line, p.column};
    return false;
  }

  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }

  void skip_ws() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '\n') {
        ++i_;
        ++line_;
        line_start_ = i_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++i_;
      } else {
        break;
      }
    }
  }

  bool value(Value& out, std::size_t depth) {
    if (at_end()) return fail("EOF while parsing a value");
    const Position begin = here();
    switch (peek()) {
      case '{':
        return object(out, depth, begin);
      case '[':
        return array(out, depth, begin);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = Value(std::move(s));
        break;
      }
      case 't':
        if (!literal("true")) return false;
        out = Value(true);
        break;
      case 'f':
        if (!literal("false")) return false;
        out = Value(false);
        break;
      case 'n':
        if (!literal("null")) return false;
        out = Value();
        break;
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
          if (!number(out)) return false;
          break;
        }
        return fail("expected value");
    }
    out.set_positions(begin, begin);
    return true;
  }

  bool literal(std::string_view word) {
    for (char c : word) {
      if (at_end()) return fail("EOF while parsing a value");
      if (peek() != c) return fail("expected ident");
      ++i_;
    }
    return true;
  }

  bool enter(std::size_t depth) {
    if (depth + 1 > max_depth_) return fail("recursion limit exceeded");
    return true;
  }

  bool array(Value& out, std::size_t depth, Position begin) {
    if (!enter(depth)) return false;
    ++i_;  // '['
    Array items;
    skip_ws();
    if (!at_end() && peek() == ']') {
      out = Value(std::move(items));
      out.set_positions(begin, here());
      ++i_;
      return true;
    }
    for (;;) {
      skip_ws();
      if (at_end()) return fail("EOF while parsing a list");
      Value item;
      if (!value(item, depth + 1)) return false;
      items.push_back(std::move(item));
      skip_ws();
      if (at_end()) return fail("EOF while parsing a list");
      if (peek() == ']') break;
      if (peek() != ',') return fail("expected `,` or `]`");
      ++i_;
      skip_ws();
      if (!at_end() && peek() == ']') return fail("trailing comma");
    }
    out = Value(std::move(items));
    out.set_positions(begin, here());
    ++i_;
    return true;
  }

  bool object(Value& out, std::size_t depth, Position begin) {
    if (!enter(depth)) return false;
    ++i_;  // '{'
    Object members;
    skip_ws();
    if (!at_end() && peek() == '}') {
      out = Value(std::move(members));
      out.set_positions(begin, here());
      ++i_;
      return true;
    }
    for (;;) {
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != '"') return fail("key must be a string");
      Member m;
      m.key_position = here();
      if (!string(m.key)) return false;
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != ':') return fail("expected `:`");
      ++i_;
      skip_ws();
      if (!value(m.value, depth + 1)) return false;
      members.push_back(std::move(m));
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() == '}') break;
      if (peek() != ',') return fail("expected `,` or `}`");
      ++i_;
      skip_ws();
      if (!at_end() && peek() == '}') return fail("trailing comma");
    }
    out = Value(std::move(members));
    out.set_positions(begin, here());
    ++i_;
    return true;
  }

  bool hex4(char32_t& cp) {
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) return fail("EOF while parsing a string");
      const char c = peek();
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return fail("invalid escape");
      }
      cp = cp * 16 + static_cast<char32_t>(d);
      ++i_;
    }
    return true;
  }

  bool string(std::string& out) {
    ++i_;  // opening quote
    for (;;) {
      if (at_end()) return fail("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c == '\\') {
        ++i_;
        if (at_end()) return fail("EOF while parsing a string");
        const char e = peek();
        ++i_;
        switch (e) {
          case '"':
            out += '"';
            break;
          case '\\':
            out += '\\';
            break;
          case '/':
            out += '/';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            char32_t cp;
            if (!hex4(cp)) return false;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone trailing surrogate in hex escape");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
                return fail("lone leading surrogate in hex escape");
              }
              i_ += 2;
              char32_t low;
              if (!hex4(low)) return false;
              if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            detail::append_utf8(out, cp);
            break;
          }
          default:
            --i_;
            return fail("invalid escape");
        }
        continue;
      }
      const std::size_t n = detail::utf8_sequence_length(s_, i_);
      if (n == 0) return fail("invalid unicode code point");
      out.append(s_.substr(i_, n));
      i_ += n;
    }
  }

  bool digit() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

  bool number(Value& out) {
    const std::size_t start = i_;
    const bool negative = peek() == '-';
    if (negative) ++i_;
    if (at_end()) return fail("EOF while parsing a value");
    if (peek() == '0') {
      ++i_;
      if (digit()) return fail("invalid number");
    } else if (digit()) {
      while (digit()) ++i_;
    } else {
      return fail("invalid number");
    }
    bool integer = true;
    if (!at_end() && peek() == '.') {
      integer = false;
      ++i_;
      if (!digit()) return at_end() ? fail("EOF while parsing a value") : fail("invalid number");
      while (digit()) ++i_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integer = false;
      ++i_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
      if (!digit()) return at_end() ? fail("EOF while parsing a value") : fail("invalid number");
      while (digit()) ++i_;
    }
    const char* first = s_.data() + start;
    const char* last = s_.data() + i_;
    if (integer) {
      if (negative) {
        std::int64_t v;
        auto r = std::from_chars(first, last, v);
        if (r.ec == std::errc() && r.ptr == last) {
          out = Value(v);
          return true;
        }
      } else {
        std::uint64_t v;
        auto r = std::from_chars(first, last, v);
        if (r.ec == std::errc() && r.ptr == last) {
          out = Value(v);
          return true;
        }
      }
      // Integers beyond 64 bits are read as floats.
    }
    double d = 0.0;
    auto r = std::from_chars(first, last, d);
    if (r.ec == std::errc::result_out_of_range) {
      // Either beyond the double range or below its smallest subnormal. The two
      // are far apart, so the decimal magnitude tells them apart.
      if (decimal_magnitude(std::string_view(first, last)) > 0) {
        i_ = start;
        return fail("number out of range");
      }
      d = negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc()) {
      i_ = start;
      return fail("invalid number");
    }
    out = Value(d);
    return true;
  }

  // Roughly log10 of a syntactically valid number's magnitude (only its sign matters
  // for the extremes it is used on).
  static long long decimal_magnitude(std::string_view t) {
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    long long pos = 0;   // digits before the point, after leading zeros
    long long lead = 0;  // zeros after the point before the first non-zero digit
    bool seen_nonzero = false, after_point = false;
    std::size_t k = 0;
    for (; k < t.size() && t[k] != 'e' && t[k] != 'E'; ++k) {
      const char c = t[k];
      if (c == '.') {
        after_point = true;
      } else if (!after_point) {
        if (c != '0' || seen_nonzero) {
          seen_nonzero = true;
          ++pos;
        }
      } else if (!seen_nonzero) {
        if (c == '0') {
          ++lead;
        } else {
          seen_nonzero = true;
        }
      }
    }
    long long exp = 0;
    if (k < t.size()) {
      std::string_view e = t.substr(k + 1);
      bool neg = false;
      if (!e.empty() && (e.front() == '+' || e.front() == '-')) {
        neg = e.front() == '-';
        e.remove_prefix(1);
      }
      for (char c : e) {
        exp = exp * 10 + (c - '0');
        if (exp > 1'000'000'000) break;  // far enough either way
      }
      if (neg) exp = -exp;
    }
    return (pos > 0 ? pos : -lead) + exp;
  }
};

}  // namespace

std::expected<Value, JsonError> parse(std::string_view text, const ParseOptions& options) {
  return Reader(text, options).run();
}

}  // namespace base::json
