#include "binding/bound_class.hpp"
#include "pair_analysis/register.hpp"
#include "rsa/result.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace velmora {

namespace {

// A class index widened with its sign to 64 bits and stored as unsigned.
py::array_t<std::uint64_t> class_indices_to_array(const std::vector<std::int32_t>& indices) {
    py::array_t<std::uint64_t> array(static_cast<py::ssize_t>(indices.size()));
    std::uint64_t* out = array.mutable_data();
    for (std::size_t i = 0; i < indices.size(); ++i) {
        out[i] = static_cast<std::uint64_t>(static_cast<std::int64_t>(indices[i]));
    }
    return array;
}

// The interruption check of the pair loops. Python's signal handlers run inside it, and one may
// make a simulator place spheres into this very configuration, which can move the sequences that
// the loop reads: the loop is then left before it reads them again.
InterruptionCheck pair_loop_check(const Result& self) {
    const SphereConfiguration& spheres = *self.sphere_configuration;
    const auto layout = [&spheres] {
        return std::make_tuple(spheres.center_positions.data(), spheres.center_positions.size(),
                               spheres.class_index_values.data(),
                               spheres.class_index_values.size());
    };
    return [layout, before = layout()] {
        throw_if_signal_pending();
        if (layout() != before) {
            throw std::runtime_error("The sphere configuration changed during the pair analysis.");
        }
    };
}

std::tuple<py::array_t<double>, py::array_t<std::uint64_t>, py::array_t<std::uint64_t>>
pair_distances(const Result& self, std::uint64_t maximum_pairs) {
    // The distances become a float64 array, the class indices two uint64 arrays.
    const PairDistances pairs = self.compute_partial_pair_distances(
        maximum_pairs, sizeof(double) + 2 * sizeof(std::uint64_t), pair_loop_check(self));
    return {to_array(std::get<0>(pairs)), class_indices_to_array(std::get<1>(pairs)),
            class_indices_to_array(std::get<2>(pairs))};
}

// The bin centres and g_ij(r) as a (K, K, n_bins) array indexed [class i, class j, bin].
std::tuple<py::array_t<double>, py::array_t<double>>
pair_correlation(const Result& self, std::uint64_t n_bins, std::uint64_t maximum_pairs) {
    const auto [centers, g] = self.compute_partial_pair_correlation_function(n_bins, maximum_pairs,
                                                                             pair_loop_check(self));
    const auto classes = static_cast<py::ssize_t>(self.number_of_classes);
    const auto bins = static_cast<py::ssize_t>(n_bins);
    py::array_t<double> g_array({classes, classes, bins});
    auto out = g_array.mutable_unchecked<3>();
    for (py::ssize_t i = 0; i < classes; ++i) {
        for (py::ssize_t j = 0; j < classes; ++j) {
            const std::vector<double>& row =
                g[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            for (py::ssize_t k = 0; k < bins; ++k) {
                out(i, j, k) = row[static_cast<std::size_t>(k)];
            }
        }
    }
    return {to_array(centers), g_array};
}

} // namespace

void register_result(py::module_& m) {
    bound_class<Result, std::shared_ptr<Result>>(m, "Result")
        .def_property_readonly(
            "radii",
            [](const Result& self) { return to_array(self.sphere_configuration->radii_values); },
            "Particle radii as a NumPy array of shape (N).")
        .def_readonly("statistics", &Result::statistics, "Statistics about the simulation.")
        .def_readonly("sphere_configuration", &Result::sphere_configuration,
                      "Sphere configuration containing positions, radii, and classes.")
        .def_readonly("partial_volume_fractions", &Result::partial_volume_fractions,
                      "Partial volume fractions per class.")
        .def_readonly("partial_volumes", &Result::partial_volumes, "Partial volumes per class.")
        .def_property_readonly(
            "classes",
            [](const Result& self) {
                return to_array(self.sphere_configuration->class_index_values);
            },
            "Particle class index per particle (shape = (N)).")
        .def_readonly("number_of_classes", &Result::number_of_classes,
                      "Number of radius classes used to compute partial correlations.")
        .def_readonly("domain", &Result::domain, "Simulation domain object.")
        .def("compute_partial_pair_distances", &pair_distances, py::arg("maximum_pairs"),
             "Compute all pair distances along with their class indices.")
        .def("compute_partial_pair_correlation_function", &pair_correlation, py::arg("n_bins"),
             py::arg("maximum_pairs") = 1000000,
             "Compute partial pair correlation function g_ij(r) and return (centers, g_ij).");
}

} // namespace velmora
