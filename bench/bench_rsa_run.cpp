// Packs a periodic unit box with equal spheres and prints, per run, the trial and placement rates
// and the path the neighbour grid took (its table, and whether it outgrew the caches so that the
// cells of coming trials were prefetched), one line each, plus the peak resident memory of the
// process. A run whose cost grows linearly with the number of spheres keeps both rates roughly
// constant.
//
// Usage: bench_rsa_run [target_packing_fraction] [--spheres N]... [--saturation N]
//   target_packing_fraction  default 0.3
//   --spheres N   pack to the target with the radius at which N spheres fill it
//                 (default: 10^4, 10^5 and 10^6)
//   --saturation N  with the radius of N spheres, pack until 10^6 trials in a row fail
//
// Every line reads "key=value ..." so that the lines of two runs can be compared field by field.

#include "rsa/simulator.hpp"
#include "test_samplers.hpp"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace velmora;

struct Case {
    std::uint64_t spheres = 0;
    bool saturation = false;
};

void run_case(const Case& c, double target) {
    // The radius at which `spheres` equal spheres fill the target fraction of the box.
    const double radius = std::cbrt(target / (4.1887902047863905 * c.spheres));
    auto domain = std::make_shared<MCDomain>(MCDomain{1.0, 1.0, 1.0, 1.0, true});
    auto options = std::make_shared<Options>();
    options->random_seed = 20240601;
    options->maximum_attempts = std::numeric_limits<std::uint64_t>::max();
    if (c.saturation) {
        options->maximum_consecutive_rejections = 1000000;
    } else {
        options->target_packing_fraction = target;
    }
    Simulator simulator(domain, std::make_shared<test_support::FixedRadiusSampler>(radius),
                        options);
    const auto start = std::chrono::steady_clock::now();
    const Result result = simulator.run();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Statistics& statistics = result.statistics;
    std::printf(
        "run=%s radius_of=%llu spheres=%llu radius=%.3e trials=%llu seconds=%.3f "
        "trials_per_s=%.0f spheres_per_s=%.0f fraction=%.6f grid_table=%s prefetch_ahead=%s\n",
        c.saturation ? "saturation" : "target", static_cast<unsigned long long>(c.spheres),
        static_cast<unsigned long long>(statistics.sphere_count), radius,
        static_cast<unsigned long long>(statistics.attempted_insertions), seconds,
        statistics.attempted_insertions / seconds, statistics.sphere_count / seconds,
        statistics.packing_fraction_geometry,
        simulator.spatial_grid->uses_dense_table() ? "dense" : "sparse",
        simulator.looks_ahead() ? "on" : "off");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    double target = 0.3;
    std::vector<Case> cases;
    for (int i = 1; i < argc; ++i) {
        const bool spheres = std::strcmp(argv[i], "--spheres") == 0;
        const bool saturation = std::strcmp(argv[i], "--saturation") == 0;
        if ((spheres || saturation) && i + 1 < argc) {
            cases.push_back({std::strtoull(argv[++i], nullptr, 10), saturation});
        } else {
            target = std::strtod(argv[i], nullptr);
        }
    }
    if (!(target > 0.0 && target < 0.38)) {
        std::fprintf(stderr, "target packing fraction must lie in (0, 0.38).\n");
        return 2;
    }
    if (cases.empty()) {
        cases = {{10000, false}, {100000, false}, {1000000, false}};
    }
    std::printf("target_fraction=%.3f box=periodic_unit radii=one_per_run probing=nearest_first "
                "draw_to_double=split_halves grid_records=single_precision_offsets "
                "prefetch=next_two_trials\n",
                target);
    for (const Case& c : cases) {
        run_case(c, target);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_resident_kb=%ld\n", usage.ru_maxrss);
    return 0;
}
