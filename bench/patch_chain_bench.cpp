// A patch whose instances form one long chain, run through the tool's patch command: a saw into
// N clippers in a row, 0.2 s at 44.1 kHz, block 256. Time and memory must grow in proportion to
// N; a host that passed every repeated status report on down the chain made each instance answer
// all the reports of those before it (2000 instances took minutes and gigabytes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "commands.h"

namespace {

std::string writeChain(const std::filesystem::path& dir, int n) {
    const std::filesystem::path file = dir / ("chain" + std::to_string(n) + ".json");
    std::ofstream out(file);
    out << "{ \"rate\": 44100, \"block\": 256, \"seconds\": 0.2,\n  \"instances\": [\n";
    for (int i = 0; i < n; ++i)
        out << "    { \"name\": \"c" << i
            << "\", \"plugin\": \"zv_clipper.tqm\", \"set\": { \"Amount\": \"2V\", \"Dry/Wet\": \"5V\" } }"
            << (i + 1 < n ? ",\n" : "\n");
    out << "  ],\n  \"sources\": [ { \"name\": \"saw\", \"type\": \"saw\", \"frequency\": 110, \"level\": 0.4, "
           "\"until\": 0.1 } ],\n";
    out << "  \"wires\": [\n    { \"from\": \"saw\", \"to\": \"c0.Input1\" }, { \"from\": \"saw\", \"to\": "
           "\"c0.Input2\" }";
    for (int i = 1; i < n; ++i)
        out << ",\n    { \"from\": \"c" << i - 1 << ".Output1\", \"to\": \"c" << i << ".Input1\" }, { \"from\": \"c"
            << i - 1 << ".Output2\", \"to\": \"c" << i << ".Input2\" }";
    out << "\n  ],\n  \"outputs\": [ { \"file\": \"chain.wav\", \"pins\": [\"c" << n - 1 << ".Output1\", \"c" << n - 1
        << ".Output2\"] } ]\n}\n";
    return file.string();
}

void BM_PatchChain(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tq_patch_chain_bench";
    std::filesystem::create_directories(dir);
    tqtool::PatchCommand c;
    c.file = writeChain(dir, n);
    c.pluginDir = TQ_BENCH_PLUGIN_DIR;
    c.outDir = dir.string();
    c.quiet = true;
    for (auto _ : state) {
        if (tqtool::runPatch(c) != tqtool::kExitOk) {
            state.SkipWithError("the patch failed");
            return;
        }
    }
    state.counters["instances"] = n;
    state.counters["us_per_instance"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_PatchChain)->Arg(100)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
