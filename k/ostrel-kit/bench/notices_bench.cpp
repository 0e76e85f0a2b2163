// One frame's work of the notices dialog's list: a 2,000-notice document parsed and
// filtered by a query, as the dialog does every frame.

#include <benchmark/benchmark.h>

#include <string>

#include "ostrel/dialogs/notices.h"

namespace {

std::string document() {
  std::string doc;
  for (int i = 0; i < 2000; ++i) {
    doc += "library-" + std::to_string(i) + (i % 3 ? " — MIT OR Apache-2.0\n" : " - Zlib\n");
    doc += "Copyright (c) 20" + std::to_string(10 + i % 15) + " The Authors\n";
    doc += "Permission is hereby granted, free of charge, to any person obtaining a copy.\n\n";
  }
  return doc;
}

void BM_ParseAndFilterNotices(benchmark::State& state) {
  const std::string doc = document();
  const std::string query = ostrel::prepare_notice_query("  ZLIB ");
  std::size_t shown = 0;
  for (auto _ : state) {
    const auto notices = ostrel::parse_notices(doc);
    shown = 0;
    for (const auto& n : notices) shown += n.matches(query);
    benchmark::DoNotOptimize(shown);
  }
  state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_ParseAndFilterNotices)->Unit(benchmark::kMicrosecond);

}  // namespace
