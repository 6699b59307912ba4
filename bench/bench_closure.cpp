// Times one Percus-Yevick computation of a binary mixture with 4096 wavenumbers and 1000
// distances, where the radial back-transform dominates (n^2 * nr * (m - 1) interval terms).
#include "closure/percus_yevick.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

int main() {
    const std::size_t m = 4096;
    const std::size_t nr = 1000;
    const double small_radius = 0.5e-6;
    const double large_radius = 1.0e-6;
    // Four small spheres per large one, packing fraction about 0.31.
    const std::vector<double> densities{2.0e17, 5.0e16};
    std::vector<double> p(m);
    for (std::size_t k = 0; k < m; ++k) {
        p[k] = static_cast<double>(k) * (200.0 / small_radius) / static_cast<double>(m - 1);
    }
    std::vector<double> distances(nr);
    for (std::size_t l = 0; l < nr; ++l) {
        distances[l] = static_cast<double>(l) * (10.0 * large_radius) / static_cast<double>(nr);
    }
    const velmora::PercusYevickSolver solver(densities, {small_radius, large_radius}, p);

    const int repeats = 10;
    std::vector<double> seconds;
    double checksum = 0.0;
    for (int run = 0; run < repeats; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const velmora::PercusYevickResult result = solver.compute(distances);
        const auto end = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(end - start).count());
        checksum += result.g[nr / 2];
    }
    std::sort(seconds.begin(), seconds.end());
    const double best = seconds.front();
    const double median = seconds[seconds.size() / 2];
    const double terms = 2.0 * 2.0 * static_cast<double>(nr) * static_cast<double>(m - 1);
    std::printf("compute, n = 2, m = %zu, nr = %zu: best %.4f s, median %.4f s over %d runs\n", m,
                nr, best, median, repeats);
    std::printf("interval terms: %.0f, %.3g per second (best), %.3g per second (median)\n", terms,
                terms / best, terms / median);
    std::printf("checksum %.17g\n", checksum);
    return 0;
}
