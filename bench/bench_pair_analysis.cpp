// Times the pair analysis of a packing: pair distances and partial g_ij(r) over uniform random
// centres (three classes) in a periodic and in a walled cube, with the default budget of 10^6
// pairs, without a budget, and g_ij(r) of 10^5 spheres over 10^8 pairs. Prints one line per case
// with the best time of several calls, the pairs per second (examined pairs for g_ij(r), kept
// pairs, those inside half the edge, for the distances) and the compiled path of the pair
// kernels that ran: the fastest the processor supports, or the one named as the argument
// (portable, avx2 or avx512).
#include "best_seconds.hpp"
#include "kernel_path_argument.hpp"
#include "rsa/result.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using velmora::Result;
using velmora::bench::best_seconds;

Result uniform_packing(std::size_t n, bool periodic) {
    const double edge = 100.0;
    auto domain = std::make_shared<velmora::MCDomain>(
        velmora::MCDomain{edge, edge, edge, edge * edge * edge, periodic});
    auto spheres = std::make_shared<velmora::SphereConfiguration>();
    velmora::RandomEngine engine(12345);
    for (std::size_t s = 0; s < n; ++s) {
        spheres->center_positions.push_back({velmora::canonical_uniform(engine) * edge,
                                             velmora::canonical_uniform(engine) * edge,
                                             velmora::canonical_uniform(engine) * edge});
        spheres->radii_values.push_back(0.01);
        spheres->class_index_values.push_back(static_cast<std::int32_t>(engine() % 3));
    }
    Result result;
    result.domain = domain;
    result.sphere_configuration = spheres;
    result.number_of_classes = 3;
    return result;
}

void report(const char* operation, std::size_t n, std::uint64_t budget, bool periodic,
            std::uint64_t pairs, double seconds) {
    std::printf("%-14s %7zu %9llu %-9s %11llu %12.6f %10.3e %s\n", operation, n,
                static_cast<unsigned long long>(budget), periodic ? "periodic" : "walled",
                static_cast<unsigned long long>(pairs), seconds,
                static_cast<double>(pairs) / seconds,
                velmora::kernel_path_name(velmora::kernel_path()));
}

} // namespace

int main(int argc, char** argv) {
    if (!velmora::bench::take_kernel_path_argument(argc, argv)) {
        return 2;
    }
    struct Case {
        std::size_t spheres;
        std::uint64_t maximum_pairs;
        bool distances; // the distances of 10^8 pairs would take gigabytes
    };
    const Case cases[] = {{10000, 1000000, true},
                          {100000, 1000000, true},
                          {10000, 0, true},
                          {100000, 100000000, false}};
    const std::uint64_t bins = 100;
    std::printf("%-14s %7s %9s %-9s %11s %12s %10s %s\n", "operation", "spheres", "budget",
                "domain", "pairs/call", "seconds/call", "pairs/s", "path");
    for (const bool periodic : {true, false}) {
        for (const Case& c : cases) {
            const Result result = uniform_packing(c.spheres, periodic);
            const std::uint64_t total = c.spheres * (c.spheres - 1) / 2;
            const std::uint64_t examined =
                c.maximum_pairs == 0 ? total : std::min(total, c.maximum_pairs);
            const double g_seconds = best_seconds(
                [&] { result.compute_partial_pair_correlation_function(bins, c.maximum_pairs); });
            report("g_ij(r)", c.spheres, c.maximum_pairs, periodic, examined, g_seconds);
            if (!c.distances) {
                continue;
            }
            std::uint64_t kept = 0;
            const double distance_seconds = best_seconds([&] {
                kept = std::get<0>(result.compute_partial_pair_distances(c.maximum_pairs)).size();
            });
            report("distances", c.spheres, c.maximum_pairs, periodic, kept, distance_seconds);
        }
    }
    return 0;
}
