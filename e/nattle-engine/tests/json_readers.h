#pragma once
// An outside reader of written JSON files for the tests: python3's json module
// with a hook that refuses any repeated key.

#include <string>

#include "testing/commands.h"

namespace nattle::test_tools {

// What python prints for `expression`, evaluated over the document `d` read from
// `quoted_file` (a shell-quoted path).
inline std::string python_json_print(const std::string& quoted_file,
                                     const std::string& expression) {
  return testing_support::checked_output(
      "/usr/bin/python3 -c 'import json,sys\n"
      "def once(pairs):\n"
      "    keys = [k for k, _ in pairs]\n"
      "    assert len(keys) == len(set(keys)), keys\n"
      "    return dict(pairs)\n"
      "d = json.load(open(sys.argv[1]), object_pairs_hook=once)\n"
      "print(" +
      expression + ")' " + quoted_file);
}

}  // namespace nattle::test_tools
