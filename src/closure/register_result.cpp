#include "binding/bound_class.hpp"
#include "binding/unit_conversion.hpp"
#include "closure/percus_yevick.hpp"
#include "closure/register.hpp"

#include <pybind11/numpy.h>

#include <algorithm>
#include <vector>

namespace velmora {

namespace {

using Shape = std::vector<py::ssize_t>;

py::ssize_t extent(std::uint64_t size) {
    return static_cast<py::ssize_t>(size);
}

// A new row-major float64 array of the given shape, filled from a flat row-major sequence.
py::array_t<double> to_array(const std::vector<double>& values, const Shape& shape) {
    py::array_t<double> array(shape);
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

py::array_t<double> to_array(const std::vector<double>& values) {
    return to_array(values, {extent(values.size())});
}

// values * ureg.<unit>, the registry fetched anew.
py::object times_unit(const std::vector<double>& values, const Shape& shape, const char* unit) {
    py::object unit_object = fetch_ureg().attr(unit);
    return to_array(values, shape) * unit_object;
}

// values * (1.0 / ureg.<unit>), the registry fetched anew.
py::object per_unit(const std::vector<double>& values, const char* unit) {
    py::object unit_object = fetch_ureg().attr(unit);
    py::object reciprocal = py::float_(1.0) / unit_object;
    return to_array(values) * reciprocal;
}

Shape vector_shape(const std::vector<double>& values) {
    return {extent(values.size())};
}

Shape pair_shape(const PercusYevickResult& result) {
    return {extent(result.n), extent(result.n)};
}

Shape pair_grid_shape(const PercusYevickResult& result, std::uint64_t grid_size) {
    return {extent(result.n), extent(result.n), extent(grid_size)};
}

} // namespace

void register_result(py::module_& module) {
    using Result = PercusYevickResult;
    bound_class<Result>(module, "Result", py::dynamic_attr())
        .def_property_readonly("epsilons", [](const Result& r) { return to_array(r.epsilons); })
        .def_property_readonly(
            "radii",
            [](const Result& r) { return times_unit(r.radii, vector_shape(r.radii), "meter"); })
        .def_property_readonly("densities",
                               [](const Result& r) { return per_unit(r.densities, "meter**3"); })
        .def_property_readonly("p", [](const Result& r) { return per_unit(r.p, "meter"); })
        .def_property_readonly("distances",
                               [](const Result& r) {
                                   return times_unit(r.distances, vector_shape(r.distances),
                                                     "meter");
                               })
        .def_property_readonly(
            "R_ij", [](const Result& r) { return times_unit(r.R_ij, pair_shape(r), "meter"); })
        .def_property_readonly(
            "S_ij", [](const Result& r) { return times_unit(r.S_ij, pair_shape(r), "meter"); })
        .def_property_readonly("A_i", [](const Result& r) { return to_array(r.A_i); })
        .def_property_readonly(
            "B_i", [](const Result& r) { return times_unit(r.B_i, vector_shape(r.B_i), "meter"); })
        .def_property_readonly(
            "D_ij", [](const Result& r) { return times_unit(r.D_ij, pair_shape(r), "meter**2"); })
        .def_property_readonly(
            "Cpy", [](const Result& r) { return to_array(r.Cpy, pair_grid_shape(r, r.m)); })
        .def_property_readonly(
            "H", [](const Result& r) { return to_array(r.H, pair_grid_shape(r, r.m)); })
        .def_property_readonly(
            "h", [](const Result& r) { return to_array(r.h, pair_grid_shape(r, r.nr)); })
        .def_property_readonly(
            "g", [](const Result& r) { return to_array(r.g, pair_grid_shape(r, r.nr)); });
}

} // namespace velmora
