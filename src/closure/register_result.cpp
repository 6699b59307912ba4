/*
 * Exposes a finished PercusYevickResult to Python as the class `Result`. Each property calls
 * `to_array` on one stored vector whenever it is read. Flat pair data is given the shape (n, n),
 * and data per pair and grid point is given the shape (n, n, m) or (n, n, nr), using the counts
 * stored in the result. Quantities that carry a unit are multiplied by a pint registry unit, and
 * dimensionless ones stay plain arrays. The helpers in the anonymous namespace only build these
 * shapes and unit products.
 */
#include "binding/bound_class.hpp"
#include "closure/percus_yevick.hpp"
#include "closure/register.hpp"

#include <cstdint>
#include <vector>

namespace velmora {

namespace {

// Turns the unsigned counts of the result into the signed extent type that array shapes use.
py::ssize_t extent(std::uint64_t size) {
    return static_cast<py::ssize_t>(size);
}

// The values as an array of the given shape times ureg.<unit>.
py::object times_unit(const std::vector<double>& values, const ArrayShape& shape,
                      const char* unit) {
    return times_registry_unit(to_array(values, shape), unit);
}

// The values as a one-dimensional array times 1.0 / ureg.<unit>.
py::object per_unit(const std::vector<double>& values, const char* unit) {
    // Used for densities with "meter**3" and wavenumbers with "meter", giving units of 1/m^3 and
    // 1/m.
    return per_registry_unit(to_array(values), unit);
}

ArrayShape vector_shape(const std::vector<double>& values) {
    return {extent(values.size())};
}

// Matches the layout i*n + j of the pair vectors read row by row.
ArrayShape pair_shape(const PercusYevickResult& result) {
    return {extent(result.n), extent(result.n)};
}

// Pass m for Cpy and H, and nr for h and g. For example, n = 2 and m = 100 give the shape (2, 2,
// 100), which covers all 400 stored values.
ArrayShape pair_grid_shape(const PercusYevickResult& result, std::uint64_t grid_size) {
    return {extent(result.n), extent(result.n), extent(grid_size)};
}

} // namespace

void register_result(py::module_& module) {
    using Result = PercusYevickResult;
    // `py::dynamic_attr` lets Python code attach its own attributes to a Result object. epsilons,
    // A_i, Cpy, H, h and g stay without a unit.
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
