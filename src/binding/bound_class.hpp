// The class binding of every module: pybind11's class_ with two additions.
// - An instance that Python made with Cls.__new__(Cls) and never initialised holds no native
//   object. pybind11 gives a member such an instance's storage by allocating it on the spot with
//   the class's allocation function, unconstructed; the class's allocation function is replaced
//   by one that raises TypeError, so no member ever reads an object that was never built.
// - Getters given as functions are bound as methods, so their signatures name `self` as those of
//   methods and data members do.
#pragma once

#include "binding/helpers.hpp"

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace velmora {

// The allocation function that pybind11 calls only for the storage of an uninitialised instance.
template <typename T> void* refuse_uninitialised_instance(std::size_t) {
    const std::string name = py::str(py::detail::get_type_handle(typeid(T), true).attr("__name__"));
    throw py::type_error(name + " object is not initialized.");
}

// For the bound class or enumeration T, in the type record that all modules share.
template <typename T> void refuse_uninitialised_instances() {
    py::detail::get_type_info(typeid(T), true)->operator_new = &refuse_uninitialised_instance<T>;
}

template <typename T, typename... Options> class bound_class : public py::class_<T, Options...> {
    using base = py::class_<T, Options...>;

public:
    template <typename... Extra>
    bound_class(py::handle scope, const char* name, const Extra&... extra)
        : base(scope, name, extra...) {
        refuse_uninitialised_instances<T>();
    }

    // The members below only hand on to class_; each returns the bound_class so that a chain of
    // definitions stays on it (a member of class_ not listed here returns the class_).
    template <typename Function, typename... Extra>
    bound_class& def(const char* name, Function&& function, const Extra&... extra) {
        base::def(name, std::forward<Function>(function), extra...);
        return *this;
    }

    // Constructors (py::init) and operators.
    template <
        typename Definition, typename... Extra,
        std::enable_if_t<!std::is_convertible_v<std::decay_t<Definition>, const char*>, int> = 0>
    bound_class& def(Definition&& definition, const Extra&... extra) {
        base::def(std::forward<Definition>(definition), extra...);
        return *this;
    }

    template <typename C, typename D, typename... Extra>
    bound_class& def_readonly(const char* name, const D C::* member, const Extra&... extra) {
        base::def_readonly(name, member, extra...);
        return *this;
    }

    template <typename C, typename D, typename... Extra>
    bound_class& def_readwrite(const char* name, D C::* member, const Extra&... extra) {
        base::def_readwrite(name, member, extra...);
        return *this;
    }

    // As class_ binds a getter, with the same return value policy, but as a method.
    template <typename Getter, typename... Extra>
    bound_class& def_property_readonly(const char* name, const Getter& getter,
                                       const Extra&... extra) {
        base::def_property_readonly(
            name, py::cpp_function(py::method_adaptor<T>(getter), py::is_method(*this)),
            py::return_value_policy::reference_internal, extra...);
        return *this;
    }
};

} // namespace velmora
