/*
 * Puts the glyphs of a CFF font program into a requested order without rebuilding the file. It
 * walks from the header through the name and top dictionary indexes, reads the tables that are
 * stored per glyph, and appends reordered copies after the original bytes. Nothing already there
 * moves, so other offsets in the file stay valid, and the superseded tables remain as unused
 * bytes. A single Reader carries one failure flag through the parsing helpers, and input they
 * cannot handle ends in an empty result.
 */
#include "cff_reorder.h"

#include <map>
#include <set>

namespace score_pdf {
namespace {

constexpr int kCharset = 15, kCharStrings = 17, kRos = 1230, kFdSelect = 1237;

struct Reader {
  std::span<const std::uint8_t> b;
  bool ok = true;
  // Big-endian read. A read past the end gives 0 and clears `ok`, which is not set again, so
  // callers may do several reads and check once.
  std::uint32_t u(std::size_t at, int size) {
    if (at + size > b.size()) {
      ok = false;
      return 0;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v = v << 8 | b[at + i];
    return v;
  }
};

struct Index {
  std::vector<std::pair<std::size_t, std::size_t>> items;  // start, end
  std::size_t end = 0;
};

std::optional<Index> read_index(Reader& r, std::size_t at) {
  Index index;
  const std::uint32_t count = r.u(at, 2);
  if (!r.ok) return std::nullopt;
  if (count == 0) {
    index.end = at + 2;
    return index;
  }
  const int off_size = static_cast<int>(r.u(at + 2, 1));
  if (!r.ok || off_size < 1 || off_size > 4) return std::nullopt;
  // INDEX offsets count from 1, so `data` is the byte before the first object. With at = 0, two
  // objects and one-byte offsets, the offsets fill bytes 3 to 5, data is 5, and offset 1 means
  // byte 6.
  const std::size_t offsets = at + 3, data = offsets + (count + 1) * off_size - 1;
  std::uint32_t prev = r.u(offsets, off_size);
  for (std::uint32_t i = 1; i <= count; ++i) {
    const std::uint32_t next = r.u(offsets + i * off_size, off_size);
    if (!r.ok || next < prev || data + next > r.b.size()) return std::nullopt;
    index.items.emplace_back(data + prev, data + next);
    prev = next;
  }
  index.end = data + prev;
  return index;
}

struct Operand {
  std::int64_t value = 0;
  std::size_t at = 0;  // where its encoding starts
  bool five_byte = false;
};

// The first operand of each operator of a DICT.
std::optional<std::map<int, Operand>> read_dict(Reader& r, std::size_t start, std::size_t end) {
  std::map<int, Operand> ops;
  std::vector<Operand> operands;
  std::size_t p = start;
  while (p < end) {
    const std::uint8_t b0 = r.b[p];
    Operand o{0, p, false};
    if (b0 <= 21) {
      int op = b0;
      ++p;
      if (b0 == 12) {
        if (p >= end) return std::nullopt;
        // Two-byte operators are keyed as 1200 plus the second byte, so 12 30 becomes 1230 (kRos)
        // and cannot clash with a one-byte operator.
        op = 1200 + r.b[p++];
      }
      // emplace keeps the first entry if an operator repeats, and an operator without operands is
      // not recorded.
      if (!operands.empty()) ops.emplace(op, operands.front());
      operands.clear();
      continue;
    }
    if (b0 == 28) {
      o.value = static_cast<std::int16_t>(r.u(p + 1, 2));
      p += 3;
    } else if (b0 == 29) {
      o.value = static_cast<std::int32_t>(r.u(p + 1, 4));
      o.five_byte = true;
      p += 5;
    } else if (b0 == 30) {
      // Real numbers are skipped up to the byte holding the end nibble F; their value stays 0.
      ++p;
      while (p < end && (r.b[p] & 0x0F) != 0x0F && (r.b[p] >> 4) != 0x0F) ++p;
      ++p;
    } else if (b0 >= 32 && b0 <= 246) {
      o.value = b0 - 139;
      p += 1;
    } else if (b0 >= 247 && b0 <= 250) {
      // Two-byte positive form: 247 0 gives 108 and 250 255 gives 3 * 256 + 255 + 108 = 1131. The
      // next branch mirrors it for -108 to -1131.
      o.value = (b0 - 247) * 256 + r.u(p + 1, 1) + 108;
      p += 2;
    } else if (b0 >= 251 && b0 <= 254) {
      o.value = -(b0 - 251) * 256 - static_cast<std::int64_t>(r.u(p + 1, 1)) - 108;
      p += 2;
    } else {
      return std::nullopt;
    }
    if (!r.ok) return std::nullopt;
    operands.push_back(o);
  }
  return ops;
}

void put(std::vector<std::uint8_t>& out, std::uint32_t v, int size) {
  for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The full new order: the given glyphs, then any others the subsetter kept; none when a
// given glyph is out of range or repeated.
std::optional<std::vector<std::uint32_t>> full_order(std::span<const std::uint32_t> order,
                                                     std::uint32_t n) {
  // Maps new position to old glyph: order 0, 3 with n = 5 gives 0, 3, 1, 2, 4.
  std::vector<std::uint32_t> full;
  std::set<std::uint32_t> seen;
  for (std::uint32_t g : order) {
    if (g >= n || !seen.insert(g).second) return std::nullopt;
    full.push_back(g);
  }
  for (std::uint32_t g = 0; g < n; ++g)
    if (!seen.contains(g)) full.push_back(g);
  return full;
}

// The string id of every glyph from a charset of format 0, 1 or 2 at `p`; none for a
// predefined charset, another format or a short table.
std::optional<std::vector<std::uint32_t>> read_charset(Reader& r, std::size_t p, std::uint32_t n) {
  std::vector<std::uint32_t> sid(n, 0);
  if (p <= 2) return std::nullopt;  // a predefined charset
  const std::uint32_t format = r.u(p++, 1);
  // Glyph 0 is .notdef and has no charset entry, so the table starts with glyph 1.
  std::uint32_t g = 1;
  while (r.ok && g < n) {
    if (format == 0) {
      sid[g++] = r.u(p, 2);
      p += 2;
    } else if (format == 1 || format == 2) {
      const std::uint32_t first = r.u(p, 2);
      const std::uint32_t left = r.u(p + 2, format == 1 ? 1 : 2);
      p += format == 1 ? 3 : 4;
      // `left` counts the ids after the first, hence <=: first 10 with left 2 gives 10, 11, 12.
      for (std::uint32_t i = 0; i <= left && g < n; ++i) sid[g++] = first + i;
    } else {
      return std::nullopt;
    }
  }
  if (!r.ok) return std::nullopt;
  return sid;
}

// The font dictionary of every glyph from an FDSelect of format 0 or 3 at `p`; none for
// another format or a short table.
std::optional<std::vector<std::uint8_t>> read_fd_select(Reader& r, std::size_t p, std::uint32_t n) {
  std::vector<std::uint8_t> fd(n, 0);
  const std::uint32_t format = r.u(p, 1);
  if (format == 0) {
    for (std::uint32_t g = 0; g < n; ++g) fd[g] = static_cast<std::uint8_t>(r.u(p + 1 + g, 1));
  } else if (format == 3) {
    const std::uint32_t ranges = r.u(p + 1, 2);
    for (std::uint32_t i = 0; i < ranges && r.ok; ++i) {
      const std::size_t at = p + 3 + i * 3;
      const std::uint32_t first = r.u(at, 2), value = r.u(at + 2, 1);
      // A range ends where the next one starts. Ranges starting at 0 and 5 with sentinel 9 cover
      // glyphs 0 to 4 and 5 to 8.
      const std::uint32_t next = r.u(at + 3, 2);  // the next range or the sentinel
      for (std::uint32_t g = first; g < next && g < n; ++g)
        fd[g] = static_cast<std::uint8_t>(value);
    }
  } else {
    return std::nullopt;
  }
  if (!r.ok) return std::nullopt;
  return fd;
}

// The glyphs' CharStrings INDEX in the new order, appended to `out`.
void append_charstrings(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> cff,
                        const Index& glyphs, const std::vector<std::uint32_t>& full) {
  put(out, static_cast<std::uint32_t>(full.size()), 2);
  // Offsets are written at the full four bytes, so no width has to be computed. They start at 1
  // and include the end of the last glyph: lengths 5 and 7 give 1, 6, 13.
  out.push_back(4);
  std::uint32_t offset = 1;
  put(out, offset, 4);
  for (std::uint32_t g : full) {
    offset += static_cast<std::uint32_t>(glyphs.items[g].second - glyphs.items[g].first);
    put(out, offset, 4);
  }
  for (std::uint32_t g : full)
    out.insert(out.end(), cff.begin() + glyphs.items[g].first,
               cff.begin() + glyphs.items[g].second);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> reorder_cff_glyphs(std::span<const std::uint8_t> cff,
                                                            std::span<const std::uint32_t> order) {
  Reader r{cff};
  // .notdef must remain glyph 0, so an order that starts with another glyph is refused.
  if (cff.size() < 4 || order.empty() || order[0] != 0) return std::nullopt;
  const auto names = read_index(r, cff[2]);
  if (!names) return std::nullopt;
  const auto top = read_index(r, names->end);
  if (!top || top->items.empty()) return std::nullopt;
  const auto dict = read_dict(r, top->items[0].first, top->items[0].second);
  if (!dict || !dict->contains(kCharStrings) || !dict->contains(kCharset)) return std::nullopt;
  const bool cid = dict->contains(kRos);
  if (cid && !dict->contains(kFdSelect)) return std::nullopt;
  // Only the five-byte integer form has room for a new 32-bit offset; a shorter one would force
  // the bytes after it to move.
  for (int op : {kCharset, kCharStrings, kFdSelect})
    if (dict->contains(op) && !dict->at(op).five_byte) return std::nullopt;

  const auto glyphs = read_index(r, static_cast<std::size_t>(dict->at(kCharStrings).value));
  if (!glyphs) return std::nullopt;
  const std::uint32_t n = static_cast<std::uint32_t>(glyphs->items.size());
  if (n == 0) return std::nullopt;
  const auto full = full_order(order, n);
  if (!full) return std::nullopt;

  // The new tables go after the old ones; the top dictionary's five-byte offsets are
  // patched in place to point at them.
  std::vector<std::uint8_t> out(cff.begin(), cff.end());
  const auto patch = [&](int op, std::size_t value) {
    // Skips the prefix byte 29, leaving the four big-endian value bytes to overwrite.
    const std::size_t at = dict->at(op).at + 1;
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
  };

  // CFF offsets count from the start of the data, so the size before appending is the new table's
  // offset.
  const std::size_t charset_at = out.size();
  if (cid) {
    // Glyph i is CID i after the reorder.
    if (n > 1) {
      // Format 2 with one range from CID 1: for n = 5 the count left is 3, covering CIDs 1 to 4.
      // With .notdef alone no range is needed, so format 0 is written with no entries.
      out.push_back(2);
      put(out, 1, 2);
      put(out, n - 2, 2);
    } else {
      out.push_back(0);
    }
  } else {
    const auto sid = read_charset(r, static_cast<std::size_t>(dict->at(kCharset).value), n);
    if (!sid) return std::nullopt;
    out.push_back(0);
    // (*full)[i] is the old glyph now at position i, so each glyph keeps its own string id.
    for (std::uint32_t i = 1; i < n; ++i) put(out, (*sid)[(*full)[i]], 2);
  }
  patch(kCharset, charset_at);

  if (cid) {
    const auto fd = read_fd_select(r, static_cast<std::size_t>(dict->at(kFdSelect).value), n);
    if (!fd) return std::nullopt;
    const std::size_t fdselect_at = out.size();
    out.push_back(0);
    // Unlike the charset, FDSelect also has an entry for glyph 0. The dictionary numbers are
    // carried over unchanged, since the font dictionaries themselves are not reordered.
    for (std::uint32_t i = 0; i < n; ++i) out.push_back((*fd)[(*full)[i]]);
    patch(kFdSelect, fdselect_at);
  }

  const std::size_t charstrings_at = out.size();
  append_charstrings(out, cff, *glyphs, *full);
  patch(kCharStrings, charstrings_at);
  return out;
}

}  // namespace score_pdf
