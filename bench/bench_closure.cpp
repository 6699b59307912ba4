// Times the Percus-Yevick solver: one whole computation of a binary mixture with 4096 wavenumbers
// and 1000 distances, where the radial back-transform dominates (n^2 * nr * (m - 1) interval
// terms), and the back-transform alone for 8, 16 and 32 species. One line per case, so that
// runs can be compared line by line: case, species, wavenumbers, distances, best and median
// seconds per call, interval terms per second (best), the compiled path of the back-transform's
// kernel (the fastest the processor supports, or the one named as the argument: portable, avx2
// or avx512) and a checksum of the output.
#include "closure/percus_yevick.hpp"
#include "kernel_path_argument.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using velmora::PercusYevickSolver;

struct Timing {
    double best;
    double median;
};

// Best and median wall time of one call over `repeats` calls.
template <typename Call> Timing time_calls(int repeats, Call&& call) {
    std::vector<double> seconds;
    for (int run = 0; run < repeats; ++run) {
        const auto start = std::chrono::steady_clock::now();
        call();
        const auto end = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return {seconds.front(), seconds[seconds.size() / 2]};
}

std::vector<double> uniform_grid(std::size_t count, double last) {
    std::vector<double> grid(count);
    for (std::size_t k = 0; k < count; ++k) {
        grid[k] = static_cast<double>(k) * last / static_cast<double>(count - 1);
    }
    return grid;
}

void report(const char* name, std::size_t n, std::size_t m, std::size_t nr, const Timing& timing,
            double checksum) {
    const double terms =
        static_cast<double>(n * n) * static_cast<double>(nr) * static_cast<double>(m - 1);
    std::printf("%-14s %3zu %5zu %5zu %10.6f %10.6f %10.3e %-8s %.17g\n", name, n, m, nr,
                timing.best, timing.median, terms / timing.best,
                velmora::kernel_path_name(velmora::kernel_path()), checksum);
}

void time_binary_compute() {
    const std::size_t m = 4096;
    const std::size_t nr = 1000;
    const double small_radius = 0.5e-6;
    const double large_radius = 1.0e-6;
    // Four small spheres per large one, packing fraction about 0.31.
    const std::vector<double> densities{2.0e17, 5.0e16};
    const std::vector<double> p = uniform_grid(m, 200.0 / small_radius);
    std::vector<double> distances = uniform_grid(nr + 1, 10.0 * large_radius);
    distances.pop_back();
    const PercusYevickSolver solver(densities, {small_radius, large_radius}, p);
    double checksum = 0.0;
    const Timing timing = time_calls(10, [&] { checksum = solver.compute(distances).g[nr / 2]; });
    report("compute", 2, m, nr, timing, checksum);
}

// The back-transform of a smooth made-up H(p) for n species.
void time_back_transform(std::size_t n) {
    const std::size_t m = 1024;
    const std::size_t nr = 250;
    const std::vector<double> p = uniform_grid(m, 50.0);
    const std::vector<double> distances = uniform_grid(nr, 10.0);
    std::vector<double> H(n * n * m);
    for (std::size_t a = 0; a < n * n; ++a) {
        for (std::size_t k = 0; k < m; ++k) {
            H[a * m + k] = std::cos(0.1 * p[k] + static_cast<double>(a)) / (1.0 + p[k] * p[k]);
        }
    }
    std::vector<double> densities(n);
    for (std::size_t i = 0; i < n; ++i) {
        densities[i] = 0.01 * static_cast<double>(i + 1);
    }
    double checksum = 0.0;
    const Timing timing = time_calls(5, [&] {
        const std::vector<double> h =
            PercusYevickSolver::radial_fourier_h_from_H(H, distances, p, densities, n);
        checksum = h[h.size() / 2];
    });
    report("back_transform", n, m, nr, timing, checksum);
}

} // namespace

int main(int argc, char** argv) {
    if (!velmora::bench::take_kernel_path_argument(argc, argv)) {
        return 2;
    }
    std::printf("%-14s %3s %5s %5s %10s %10s %10s %-8s %s\n", "case", "n", "m", "nr", "best_s",
                "median_s", "terms/s", "path", "checksum");
    time_binary_compute();
    for (const std::size_t n : {8, 16, 32}) {
        time_back_transform(n);
    }
    return 0;
}
