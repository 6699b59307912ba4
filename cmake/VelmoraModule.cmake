# Every extension module of the package is added here, with the same pybind11, compiler and flags,
# so that all of them share one pybind11 internals version and one registry of bound types.
function(velmora_add_module name)
  cmake_parse_arguments(ARG "NO_INSTALL" "" "SOURCES;LINK" ${ARGN})
  pybind11_add_module(${name} MODULE ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  velmora_warnings(${name})
  if(NOT ARG_NO_INSTALL)
    install(TARGETS ${name} LIBRARY DESTINATION Velmora/binary)
  endif()
endfunction()
