# dovazodo_module(NAME [DEPS target...] [PRIVATE_DEPS target...])
# A module is one folder: every .cpp in it builds one shared library, and its
# headers are public to the modules that depend on it. Only the libraries
# are installed (in the export set, since the embedding library links them):
# the installed interface is the embedding API of embed/.
function(dovazodo_module name)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} SHARED ${sources})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
  target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  add_library(Dovazodo::${name} ALIAS ${name})
  install(TARGETS ${name} EXPORT DovazodoTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()
