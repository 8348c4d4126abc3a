# Module libraries that are opened when a screen first needs them (see
# src/platform/LazyLibrary.h and docs/decisions/build.md, "Heavy libraries").
include_guard(GLOBAL)

# tolvaren_lazy_library(<name> MODULE <module> LINK <libraries…>)
# Builds src/<module>/lazy/<name>/*.cpp into ${PROJECT_BINARY_DIR}/lib/libtolvaren_<name>.so,
# linked against Qt's Core and Gui and the given libraries only (Qt6::Widgets among
# them when the library makes widgets),
# and keeps those sources out of the module's own libraries. Call it in
# src/<module>/CMakeLists.txt after tolvaren_module(). The code inside exports
# extern "C" functions over Qt types and uses nothing of the app's own libraries.
function(tolvaren_lazy_library name)
  cmake_parse_arguments(ARG "" "MODULE" "LINK" ${ARGN})
  set(folder ${PROJECT_SOURCE_DIR}/src/${ARG_MODULE}/lazy/${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
  add_library(tolvaren_${name} MODULE ${sources})
  target_include_directories(tolvaren_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(tolvaren_${name} PRIVATE -Wall -Wextra)
  target_link_libraries(tolvaren_${name} PRIVATE Qt6::Core Qt6::Gui ${ARG_LINK})
  set_target_properties(tolvaren_${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # cmake/Install.cmake installs every one of them beside the program.
  set_property(GLOBAL APPEND PROPERTY TOLVAREN_LAZY_LIBRARIES tolvaren_${name})
  # The module's own libraries (logic and views) leave these sources out and
  # make sure the library is built whenever they are.
  foreach(owner tolvaren_${ARG_MODULE} tolvaren_${ARG_MODULE}_views)
    if(TARGET ${owner})
      get_target_property(owned ${owner} SOURCES)
      list(FILTER owned EXCLUDE REGEX "/lazy/")
      set_property(TARGET ${owner} PROPERTY SOURCES ${owned})
      add_dependencies(${owner} tolvaren_${name})
    endif()
  endforeach()
endfunction()
