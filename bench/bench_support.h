// Counters shared by the benchmarks, and the measurement of a loop against its bound.
//
// Every loop benchmark is measured against the exact dependency chain of its loop (or, for a
// copy, against a plain copy), run in the same process right after the loop: the ratio
// "x_bound" then means the same on any machine, whatever its latencies are.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>

namespace tqbench {

// Time per sample (CPU time), printed with its unit: per_sample=5.01ns.
inline void perSample(benchmark::State& state, int64_t samplesPerIteration) {
    state.SetItemsProcessed(state.iterations() * samplesPerIteration);
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(samplesPerIteration),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// CPU time of the calling thread, in seconds.
inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Seconds per sample of a bound; run(n) runs n samples of it. The count grows until one run
// takes at least 2 ms; the best of five runs of that count is taken.
template <class Run>
double boundSecondsPerSample(Run&& run) {
    int64_t n = 256;
    run(n);  // warm-up
    double best = 0.0;
    for (;;) {
        const double t0 = threadSeconds();
        run(n);
        best = threadSeconds() - t0;
        if (best >= 2e-3 || n >= (int64_t{1} << 30)) break;
        n *= 4;
    }
    for (int k = 0; k < 4; ++k) {
        const double t0 = threadSeconds();
        run(n);
        best = std::min(best, threadSeconds() - t0);
    }
    return best / static_cast<double>(n);
}

// Runs the benchmark's loop (body() once per iteration, samplesPerIteration samples each), then
// its bound, and reports per_sample, the bound's time per sample ("bound_ns") and the loop's
// time as a multiple of the bound ("x_bound").
template <class Body, class Bound>
void measureAgainst(benchmark::State& state, int64_t samplesPerIteration, Body&& body, Bound&& bound) {
    const double t0 = threadSeconds();
    for (auto _ : state) body();
    const double loopSeconds = threadSeconds() - t0;
    perSample(state, samplesPerIteration);
    const double samples = static_cast<double>(state.iterations()) * static_cast<double>(samplesPerIteration);
    if (samples <= 0.0) return;
    const double boundPerSample = boundSecondsPerSample(bound);
    state.counters["bound_ns"] = benchmark::Counter(boundPerSample * 1e9);
    state.counters["x_bound"] = benchmark::Counter(loopSeconds / (samples * boundPerSample));
}

}  // namespace tqbench
