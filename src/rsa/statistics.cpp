/*
 * Records and reports one simulator run. start_benchmark and end_benchmark stamp wall-clock
 * seconds into the Statistics fields, and end_benchmark stores their difference as the runtime, so
 * start must run before end for the total to mean anything. print writes every counter and
 * measurement as one bordered two-column table on standard output. Integers appear as decimal text
 * and doubles in fixed notation with six decimals.
 */
#include "rsa/statistics.hpp"

#include <chrono>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <string>

namespace velmora {

namespace {

// Wall-clock time, seconds since the Unix epoch, from a count of nanoseconds.
double now_in_seconds() {
    // A signed 64-bit count of nanoseconds holds the time since the epoch; dividing by 1e9 as a
    // double gives fractional seconds, e.g. 1500000000 ns gives 1.5 s.
    const std::int64_t nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count();
    return static_cast<double>(nanoseconds) / 1000000000.0;
}

// The value as printf's "%f" writes it.
std::string fixed_six(double value) {
    // A null buffer makes snprintf only measure the text, not counting the terminating null; e.g.
    // 2.5 gives "2.500000", length 8.
    const int length = std::snprintf(nullptr, 0, "%f", value);
    std::string text(static_cast<std::size_t>(length), '\0');
    // The size passed is one more than the text length so that snprintf has room for its
    // terminating null as well as the whole text.
    std::snprintf(text.data(), text.size() + 1, "%f", value);
    return text;
}

void print_row(const char* label, const std::string& value) {
    // The label is padded to 30 columns and the value to 15. A longer value widens its row instead
    // of being cut, so it no longer lines up with the border. std::left and std::right stay set on
    // std::cout after the call.
    std::cout << "| " << std::left << std::setw(30) << label << " | " << std::right << std::setw(15)
              << value << " |\n";
}

} // namespace

void Statistics::start_benchmark() {
    benchmark_start_seconds = now_in_seconds();
}

void Statistics::end_benchmark() {
    benchmark_end_seconds = now_in_seconds();
    // Relies on start_benchmark having set the start stamp; both stamps stay in the record next to
    // their difference.
    total_runtime_seconds = benchmark_end_seconds - benchmark_start_seconds;
}

void Statistics::print() const {
    const char* border = "+--------------------------------+-----------------+\n";
    std::cout << border;
    print_row("sphere count", std::to_string(sphere_count));
    print_row("packing fraction geometry", fixed_six(packing_fraction_geometry));
    print_row("packing fraction simulator", fixed_six(packing_fraction_simulator));
    print_row("attempted insertions", std::to_string(attempted_insertions));
    print_row("accepted insertions", std::to_string(accepted_insertions));
    print_row("rejected insertions", std::to_string(rejected_insertions));
    print_row("consecutive rejections", std::to_string(consecutive_rejections));
    print_row("radius min", fixed_six(radius_min));
    print_row("radius max", fixed_six(radius_max));
    print_row("radius mean", fixed_six(radius_mean));
    print_row("radius median", fixed_six(radius_median));
    print_row("radius std", fixed_six(radius_std));
    print_row("total_runtime [seconds]", fixed_six(total_runtime_seconds));
    // A blank line follows the closing border, and the flush makes the table appear before any
    // later output.
    std::cout << border << '\n' << std::flush;
}

} // namespace velmora
