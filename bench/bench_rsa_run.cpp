// Packs a periodic unit box with equal spheres up to a target packing fraction, for 10^4, 10^5
// and 10^6 spheres, and prints the trial and placement rates of each run. A run whose cost
// grows linearly with the number of spheres keeps both rates roughly constant.
//
// Usage: bench_rsa_run [target_packing_fraction]   (default 0.3)

#include "rsa/simulator.hpp"
#include "test_samplers.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

int main(int argc, char** argv) {
    using namespace velmora;
    const double target = argc > 1 ? std::strtod(argv[1], nullptr) : 0.3;
    if (!(target > 0.0 && target < 0.38)) {
        std::fprintf(stderr, "target packing fraction must lie in (0, 0.38).\n");
        return 2;
    }
    std::printf("target packing fraction %.3f, periodic unit box, one radius per run\n", target);
    std::printf("%9s %10s %12s %10s %14s %14s %10s\n", "spheres", "radius", "trials", "seconds",
                "trials/s", "spheres/s", "fraction");
    for (const std::uint64_t spheres : {10000ULL, 100000ULL, 1000000ULL}) {
        // The radius at which `spheres` equal spheres fill the target fraction of the box.
        const double radius = std::cbrt(target / (4.1887902047863905 * spheres));
        auto domain = std::make_shared<MCDomain>(MCDomain{1.0, 1.0, 1.0, 1.0, true});
        auto options = std::make_shared<Options>();
        options->random_seed = 20240601;
        options->maximum_attempts = std::numeric_limits<std::uint64_t>::max();
        options->target_packing_fraction = target;
        Simulator simulator(domain, std::make_shared<testing::ConstantRadiusSampler>(radius),
                            options);
        const auto start = std::chrono::steady_clock::now();
        const Result result = simulator.run();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const Statistics& statistics = result.statistics;
        std::printf("%9llu %10.3e %12llu %10.3f %14.0f %14.0f %10.6f\n",
                    static_cast<unsigned long long>(statistics.sphere_count), radius,
                    static_cast<unsigned long long>(statistics.attempted_insertions), seconds,
                    statistics.attempted_insertions / seconds, statistics.sphere_count / seconds,
                    statistics.packing_fraction_geometry);
    }
    return 0;
}
