/*
 * Chooses one candidate per frame so that the sum of emissions and transitions along the path is
 * largest, and returns its index in each frame's list. A transition depends only on root, type and
 * no-chord, so the previous frame is first reduced to group bests; each current candidate then
 * weighs at most 14 offers instead of every previous candidate. Back pointers kept per frame give
 * the path when followed from the end.
 */
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/invariant.h"
#include "tonality/chord_sequence.h"

namespace tonality {

namespace {

constexpr float kMinusInf = -std::numeric_limits<float>::infinity();
constexpr std::size_t kNoChord = static_cast<std::size_t>(ChordType::NoChord);

// Distance around the octave for roots 0 to 11: 11 and 1 are 10 apart one way and 2 the other,
// giving 2.
int root_distance(int a, int b) {
  const int d = std::abs(a - b);
  return std::min(d, 12 - d);
}

// The best path score of a group of previous candidates and the first (smallest)
// index that reaches it; members arrive in candidate order.
struct Group {
  bool empty = true;
  float best = kMinusInf;
  std::size_t index = 0;

  void add(float score, std::size_t i) {
    // Strictly greater, so a tie keeps the earlier index. The empty flag lets a first score of
    // minus infinity still fill the group.
    if (empty || score > best) {
      best = score;
      index = i;
      empty = false;
    }
  }
};

// A root group also keeps the best score among types other than its best's type.
struct RootGroup {
  Group all;
  std::size_t best_type = 0;
  Group other;

  // Keeps two winners of different types: after type 0 at 2.0 and type 1 at 3.0, all holds 3.0 and
  // other holds 2.0. When the leading type beats itself, other stays as it was.
  void add(float score, std::size_t i, std::size_t type) {
    if (all.empty || score > all.best) {
      if (!all.empty && type != best_type) {
        // Every earlier member scores at most the old best, which is of another type.
        other = all;
      }
      all.add(score, i);
      best_type = type;
    } else if (type != best_type) {
      other.add(score, i);
    }
  }

  // Best among members whose type differs from q.
  const Group& excluding(std::size_t q) const { return q == best_type ? other : all; }
};

struct Proposal {
  float best = kMinusInf;
  std::size_t back = 0;

  void offer(float value, std::size_t index) {
    // Unusable offers are dropped; if none remains, best stays minus infinity and back stays 0.
    if (std::isnan(value) || value == kMinusInf) return;
    // Offers arrive by group, not by index, so ties are settled here in favour of the smaller
    // index, as a plain scan over all previous candidates would.
    if (value > best || (value == best && index < back)) {
      best = value;
      back = index;
    }
  }
};

}  // namespace

// Staying on a chord earns 0.65; a new root costs at most 0.026, at six semitones. The decoder
// repeats these numbers inline, so both places must change together.
float chord_transition(const ChordCandidate& from, const ChordCandidate& to) noexcept {
  const bool from_none = from.chord_type == ChordType::NoChord;
  const bool to_none = to.chord_type == ChordType::NoChord;
  if (from_none && to_none) return 0.65f;
  if (from_none || to_none) return -0.08f;
  if (from.root == to.root) return from.chord_type == to.chord_type ? 0.65f : -0.03f;
  return -0.026f * static_cast<float>(root_distance(from.root, to.root)) / 6.0f;
}

std::vector<std::size_t> decode_chord_sequence(
    std::span<const std::vector<ChordCandidate>> frames) {
  if (frames.empty()) return {};
  // A single empty list breaks the chain, and the whole result is then empty.
  for (const auto& list : frames) {
    if (list.empty()) return {};
  }
  // path[j] is the best total of any path ending in candidate j of the latest frame handled.
  std::vector<float> path;
  path.reserve(frames[0].size());
  for (const ChordCandidate& c : frames[0]) path.push_back(candidate_emission(c));
  std::vector<std::vector<std::size_t>> back(frames.size());

  std::array<Group, 12 * kRecognizedChordTypes> exact;
  std::array<RootGroup, 12> roots;
  for (std::size_t t = 1; t < frames.size(); ++t) {
    const auto& previous = frames[t - 1];
    Group none;
    exact.fill(Group{});
    roots.fill(RootGroup{});
    for (std::size_t l = 0; l < previous.size(); ++l) {
      const float score = path[l];
      // A NaN that entered a group first would never be beaten, since every comparison with it is
      // false.
      if (std::isnan(score)) continue;
      const std::size_t type = static_cast<std::size_t>(previous[l].chord_type);
      if (type == kNoChord) {
        none.add(score, l);
        continue;
      }
      const std::size_t root = previous[l].root;
      const std::size_t address = root * kRecognizedChordTypes + type;
      // Must come before the address is used as an index.
      if (type > kNoChord || root >= 12 || address >= exact.size()) {
        base::fail_invariant("chord decoder: candidate outside the chord vocabulary");
      }
      exact[address].add(score, l);
      roots[root].add(score, l, type);
    }

    const auto& current = frames[t];
    std::vector<float> next(current.size(), kMinusInf);
    back[t].assign(current.size(), 0);
    for (std::size_t j = 0; j < current.size(); ++j) {
      const ChordCandidate& c = current[j];
      const float e = candidate_emission(c);
      const std::size_t q = static_cast<std::size_t>(c.chord_type);
      const bool q_none = q == kNoChord;
      Proposal p;
      if (!none.empty) p.offer(none.best + e + (q_none ? 0.65f : -0.08f), none.index);
      if (!q_none) {
        const std::size_t address = static_cast<std::size_t>(c.root) * kRecognizedChordTypes + q;
        if (q > kNoChord || c.root >= 12 || address >= exact.size()) {
          base::fail_invariant("chord decoder: candidate outside the chord vocabulary");
        }
        // The unchanged chord is offered here, which is why the loop below leaves this type out
        // for the same root.
        const Group& g = exact[address];
        if (!g.empty) p.offer(g.best + e + 0.65f, g.index);
      }
      for (std::size_t r = 0; r < 12; ++r) {
        const RootGroup& g = roots[r];
        if (g.all.empty) continue;
        if (q_none) {
          p.offer(g.all.best + e - 0.08f, g.all.index);
        } else if (r == c.root) {
          const Group& other = g.excluding(q);
          if (!other.empty) p.offer(other.best + e - 0.03f, other.index);
        } else {
          const float d = static_cast<float>(root_distance(static_cast<int>(r), c.root));
          p.offer(g.all.best + e - 0.026f * d / 6.0f, g.all.index);
        }
      }
      next[j] = p.best;
      back[t][j] = p.back;
    }
    path = std::move(next);
  }

  std::size_t state = 0;
  float best = kMinusInf;
  for (std::size_t j = 0; j < path.size(); ++j) {
    // Here a tie goes to the later index, unlike the ties inside the path.
    if (path[j] >= best) {
      best = path[j];
      state = j;
    }
  }
  std::vector<std::size_t> result(frames.size(), 0);
  // Reads back[t] before stepping to t - 1; back[0] is never filled, hence the test for t > 0.
  for (std::size_t t = frames.size(); t-- > 0;) {
    result[t] = state;
    if (t > 0) state = state < back[t].size() ? back[t][state] : 0;
  }
  return result;
}

}  // namespace tonality
