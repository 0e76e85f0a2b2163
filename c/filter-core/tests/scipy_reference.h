#pragma once
// Transfer functions run by scipy's lfilter: the independent reference of the
// linear filters. The test writes its input and the rational function's
// coefficients; scipy returns the filtered signal in binary64.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace filter_test {

struct RationalFunction {
  std::string numerator;    // python expression of b, in powers of z^-1 (numpy's
  std::string denominator;  // polynomial helpers are P), and of a
};

// The input filtered by each function, all in one run of python.
inline std::vector<std::vector<double>> scipy_lfilter(const std::vector<RationalFunction>& functions,
                                                      const std::vector<double>& input) {
  testing_support::TempDir dir;
  {
    std::ofstream samples(dir / "input.txt");
    samples.precision(17);
    for (double x : input) samples << x << '\n';
  }
  {
    std::ofstream script(dir / "run.py");
    script << "import sys, numpy as np\n"
              "from numpy.polynomial import polynomial as P\n"
              "from scipy.signal import lfilter\n"
              "x = np.loadtxt(sys.argv[1], ndmin=1)\n"
              "def run(b, a):\n"
              "    print(' '.join(repr(float(v)) for v in lfilter(np.asarray(b, dtype=float), "
              "np.asarray(a, dtype=float), x)))\n";
    for (const auto& f : functions) script << "run(" << f.numerator << ", " << f.denominator << ")\n";
  }
  const std::string output = testing_support::checked_output(
      "/usr/bin/python3 " + testing_support::shell_quoted(dir / "run.py") + " " +
      testing_support::shell_quoted(dir / "input.txt"));
  std::vector<std::vector<double>> result;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream values(line);
    auto& out = result.emplace_back();
    for (double v; values >> v;) out.push_back(v);
    EXPECT_EQ(out.size(), input.size());
  }
  EXPECT_EQ(result.size(), functions.size());
  result.resize(functions.size());
  return result;
}

inline std::string number(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

}  // namespace filter_test
