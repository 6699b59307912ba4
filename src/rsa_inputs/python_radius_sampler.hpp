// Radius samplers written in Python: the trampoline that calls a Python subclass of
// RadiusSampler, and the handle through which such a subclass draws from the simulator's
// generator.
#pragma once

#include "binding/helpers.hpp"
#include "rsa/radius_sampler.hpp"
#include "rsa/random.hpp"

#include <pybind11/pybind11.h>
#include <pybind11/trampoline_self_life_support.h>

#include <cstdint>

namespace velmora {

// The simulator's generator, lent to one call of a Python `sample_radius`: the draws are part of
// the run's random stream, and the handle refuses to draw once the call has returned.
class GeneratorHandle {
public:
    explicit GeneratorHandle(RandomEngine& random_engine) : random_engine_(&random_engine) {}

    // The draw of the built-in samplers; fails with std::runtime_error after `revoke`.
    double canonical_uniform();
    void revoke() { random_engine_ = nullptr; }

private:
    RandomEngine* random_engine_;
};

// Each operation calls the Python method of the same name on the subclass; radii cross as floats
// in metres. The shared pointer that the simulator takes keeps the Python object alive.
class PythonRadiusSampler : public RadiusSampler, public py::trampoline_self_life_support {
public:
    using RadiusSampler::RadiusSampler;

    double sample_radius(RandomEngine& random_engine) override;
    double max_radius_hint(double largest_radius_drawn) const override;
    std::int32_t class_index_for_radius(double radius) const override;

private:
    // The subclass's method `name`; TypeError when the subclass does not define it.
    py::function python_method(const char* name) const;
};

} // namespace velmora
