// Times the particle counts per bin of domains with 10^6 bins of which two hold particles, filled
// with about 9.2e18 particles: the two shares, rounded, add up to 1024 particles more (fractions
// 9 : 14) or fewer (4 : 11) than the total, and the correction moves them one by one.
#include "domain_model/py_domain.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

using velmora::PYDomain;

void time_counts(const char* label, double first, double second) {
    const std::size_t bins = 1000000;
    std::vector<double> fractions(bins, 0.0);
    fractions[0] = first;
    fractions[1] = second;
    const PYDomain domain(1.0, std::vector<double>(bins, 2.96e-7), 1.0, fractions,
                          PYDomain::RoundingMode::round);
    const std::int64_t total = domain.get_number_of_particles_total();

    const int repeats = 5;
    std::vector<double> seconds;
    std::int64_t checksum = 0;
    for (int run = 0; run < repeats; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<std::int64_t> counts = domain.get_number_of_particles_per_radius();
        const auto end = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(end - start).count());
        checksum = std::accumulate(counts.begin(), counts.end(), std::int64_t{0}) - total;
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%s: best %.4f s, median %.4f s over %d runs (counts minus total after the "
                "correction: %lld)\n",
                label, seconds.front(), seconds[seconds.size() / 2], repeats,
                static_cast<long long>(checksum));
}

} // namespace

int main() {
    time_counts("10^6 bins, 2 filled, excess of 1024", 9.0, 14.0);
    time_counts("10^6 bins, 2 filled, deficit of 1024", 4.0, 11.0);
    return 0;
}
