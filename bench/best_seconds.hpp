// The benchmarks' timing: the best wall time of one call.
#pragma once

#include <algorithm>
#include <chrono>

namespace velmora::bench {

// Best wall time of one call over repeated calls lasting at least about half a second in all.
template <typename Call> double best_seconds(Call&& call) {
    using clock = std::chrono::steady_clock;
    double best = 1e300;
    double spent = 0.0;
    for (int repeat = 0; repeat < 3 || spent < 0.5; ++repeat) {
        const auto start = clock::now();
        call();
        const double seconds = std::chrono::duration<double>(clock::now() - start).count();
        best = std::min(best, seconds);
        spent += seconds;
    }
    return best;
}

} // namespace velmora::bench
