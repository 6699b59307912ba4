// The bins as a fixed-layout text table in SI base units.
#include "domain_model/py_domain.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace velmora {

namespace {

constexpr std::size_t column_count = 7;

using Row = std::array<std::string, column_count>;

// printf's "%.*g". glibc allocates a buffer as long as the precision; 767 significant digits
// already print every double exactly, so a larger precision gives the same text. glibc writes a
// NaN with its sign bit set (as 0 * inf makes it on x86) as "-nan"; every NaN is "nan" here.
std::string format_general(double value, std::int32_t precision) {
    if (std::isnan(value)) {
        return "nan";
    }
    const int digits = std::min<std::int32_t>(precision, 800);
    const int length = std::snprintf(nullptr, 0, "%.*g", digits, value);
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.*g", digits, value);
    return text;
}

void append_rule(std::string& table, const std::array<std::size_t, column_count>& widths) {
    table += '+';
    for (const std::size_t width : widths) {
        table.append(width + 2, '-');
        table += '+';
    }
    table += '\n';
}

// Left-aligned cells for the header, right-aligned ones for the data rows.
void append_row(std::string& table, const Row& cells,
                const std::array<std::size_t, column_count>& widths, bool left_aligned) {
    table += '|';
    for (std::size_t c = 0; c < column_count; ++c) {
        const std::size_t padding = widths[c] - cells[c].size();
        table += ' ';
        if (!left_aligned) {
            table.append(padding, ' ');
        }
        table += cells[c];
        if (left_aligned) {
            table.append(padding, ' ');
        }
        table += " |";
    }
    table += '\n';
}

} // namespace

std::string PYDomain::bins_table(std::int32_t precision) const {
    const std::vector<double> volumes = get_particle_volumes();
    const std::vector<std::int64_t> counts = get_number_of_particles_per_radius();
    const std::vector<double> densities = get_particle_densities_per_radius();
    const std::vector<double> fractions = get_volume_fraction_per_radius();

    const Row header = {"bin",
                        "radius (m)",
                        "particle_volume (m^3)",
                        "number_fraction",
                        "volume_fraction",
                        "particle_count",
                        "number_density (1/m^3)"};
    std::vector<Row> rows(radii.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = {std::to_string(i),
                   format_general(radii[i], precision),
                   format_general(volumes[i], precision),
                   format_general(number_fractions[i], precision),
                   format_general(fractions[i], precision),
                   std::to_string(counts[i]),
                   format_general(densities[i], precision)};
    }

    std::array<std::size_t, column_count> widths{};
    for (std::size_t c = 0; c < column_count; ++c) {
        widths[c] = header[c].size();
        for (const Row& row : rows) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }

    std::string table;
    append_rule(table, widths);
    append_row(table, header, widths, true);
    append_rule(table, widths);
    for (const Row& row : rows) {
        append_row(table, row, widths, false);
    }
    append_rule(table, widths);
    return table;
}

void PYDomain::print_bins(std::int32_t precision) const {
    std::printf("%s", bins_table(precision).c_str());
}

} // namespace velmora
