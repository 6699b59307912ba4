// Times the radius median of a run's end: the radix selection over the bit patterns of the radii
// against the median of a sorted copy, which it replaces and must match bit for bit. Prints one
// line per case: the count, the radii, the best time of each, their ratio, the bytes of the copy
// that the selection does without, and whether the two medians have the same bits.
#include "best_seconds.hpp"
#include "rsa/median.hpp"
#include "rsa/random.hpp"
#include "sorted_copy_median.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using velmora::bench::best_seconds;
using velmora::test_support::median_of_sorted_copy;

struct Radii {
    const char* name;
    // Radius of a sphere from one uniform draw u in [0, 1), in metres.
    double (*radius)(double u);
};

const Radii families[] = {
    // The example's mixture: 0.5 and 1 micrometre at 4 : 1.
    {"two_radii_4:1", [](double u) { return u < 0.8 ? 0.5e-6 : 1.0e-6; }},
    {"uniform_0.5_to_1um", [](double u) { return 0.5e-6 + 0.5e-6 * u; }},
};

void time_case(std::size_t count, const Radii& family) {
    velmora::RandomEngine engine(20241215);
    std::vector<double> radii(count);
    for (double& radius : radii) {
        radius = family.radius(velmora::canonical_uniform(engine));
    }
    double selected = 0.0;
    double sorted = 0.0;
    const double selection_seconds =
        best_seconds([&] { selected = velmora::median_of_positive_values(radii.data(), count); });
    const double sort_seconds = best_seconds([&] { sorted = median_of_sorted_copy(radii); });
    std::printf("spheres=%zu radii=%s selection_s=%.6f sorted_copy_s=%.6f ratio=%.1f "
                "copy_bytes=%zu same_bits=%s\n",
                count, family.name, selection_seconds, sort_seconds,
                sort_seconds / selection_seconds, count * sizeof(double),
                std::memcmp(&selected, &sorted, sizeof(double)) == 0 ? "yes" : "NO");
}

} // namespace

int main() {
    for (const std::size_t count : {10000, 100000, 1000000}) {
        for (const Radii& family : families) {
            time_case(count, family);
        }
    }
    return 0;
}
