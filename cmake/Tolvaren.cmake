# Helpers shared by every folder of the project.

# Unity builds (tolvaren_apply_unity() below).
option(TOLVAREN_UNITY "Compile each library's and test program's sources in batches" ON)
set(TOLVAREN_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")

# Everything a module's logic links against: no Qt Widgets, no Qt Charts.
add_library(tolvaren_common INTERFACE)
target_include_directories(tolvaren_common INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(tolvaren_common INTERFACE -Wall -Wextra
  # In a unity batch every source is an included file, and GCC warns about each coroutine
  # frame that holds a type from the file's anonymous namespace.
  $<$<BOOL:${TOLVAREN_UNITY}>:-Wno-subobject-linkage>)
target_link_libraries(tolvaren_common INTERFACE
  Qt6::Core Qt6::Gui Qt6::Network Qt6::Sql Qt6::Svg Qt6::DBus Qt6::Concurrent
  QCoro6::Core QCoro6::Network QCoro6::DBus
  qt6keychain OpenSSL::Crypto ZLIB::ZLIB Threads::Threads)

# What views/ adds on top. Qt Charts isn't here: charts are drawn by module libraries
# opened when first shown (cmake/LazyLibrary.cmake).
add_library(tolvaren_common_views INTERFACE)
target_link_libraries(tolvaren_common_views INTERFACE tolvaren_common Qt6::Widgets)

# Searched before Qt's own folders when a logic library compiles: its QtWidgets and
# QtCharts configuration headers stop the build with a message, so a widget header
# reached through <QtWidgets/...> fails as clearly as <QWidget> (not found) does.
set(TOLVAREN_LOGIC_GUARD ${CMAKE_CURRENT_LIST_DIR}/logic-guard)

# AUTOMOC in CMake 3.25 doesn't rescan when the glob finds a new header in an existing
# build folder ("undefined reference to vtable"): its timestamp depends only on the files
# moc already knew. When a target's source list changes, drop that timestamp so the
# autogen step runs again.
function(tolvaren_autogen_follows_sources target sources)
  string(JOIN "\n" listing ${sources})
  set(listFile ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(previous "")
  if(EXISTS ${listFile})
    file(READ ${listFile} previous)
  endif()
  if(NOT previous STREQUAL listing)
    file(WRITE ${listFile} "${listing}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# tolvaren_module(NAME [DEPENDS tolvaren_<earlier module> ...])
# Makes two static libraries of src/<NAME>:
#   tolvaren_<NAME>        every file outside views/: Qt Core, Gui, Network, Sql only;
#   tolvaren_<NAME>_views  views/ and ShellRegistration.cpp (which creates the screens),
#                          with Qt Widgets; it links tolvaren_<NAME> and the
#                          views libraries of every DEPENDS entry.
# Every module has both targets (the views one is an interface library when the module has
# no widgets), so tests and the app can always link tolvaren_<NAME>_views for "everything".
# A dependency must be a module defined earlier in TOLVAREN_MODULES.
function(tolvaren_module name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  foreach(dep IN LISTS ARG_DEPENDS)
    if(dep MATCHES "^tolvaren_" AND NOT TARGET ${dep})
      message(FATAL_ERROR "tolvaren_${name} depends on ${dep}, which isn't a module before "
                          "${name} in TOLVAREN_MODULES: a module may use only those before it")
    endif()
  endforeach()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  set(logic_sources "")
  set(view_sources "")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${source})
    if(relative MATCHES "^views/" OR relative STREQUAL "ShellRegistration.cpp")
      list(APPEND view_sources ${source})
    else()
      list(APPEND logic_sources ${source})
    endif()
  endforeach()

  if(logic_sources)
    add_library(tolvaren_${name} STATIC ${logic_sources})
    target_link_libraries(tolvaren_${name} PUBLIC tolvaren_common ${ARG_DEPENDS})
    target_include_directories(tolvaren_${name} BEFORE PRIVATE ${TOLVAREN_LOGIC_GUARD})
    tolvaren_autogen_follows_sources(tolvaren_${name} "${logic_sources}")
    tolvaren_unity(tolvaren_${name})
  else()
    add_library(tolvaren_${name} INTERFACE)
    target_link_libraries(tolvaren_${name} INTERFACE tolvaren_common ${ARG_DEPENDS})
  endif()

  set(view_depends "")
  foreach(dep IN LISTS ARG_DEPENDS)
    if(TARGET ${dep}_views)
      list(APPEND view_depends ${dep}_views)
    endif()
  endforeach()
  if(view_sources)
    add_library(tolvaren_${name}_views STATIC ${view_sources})
    target_link_libraries(tolvaren_${name}_views PUBLIC tolvaren_${name} tolvaren_common_views ${view_depends})
    tolvaren_autogen_follows_sources(tolvaren_${name}_views "${view_sources}")
    tolvaren_unity(tolvaren_${name}_views)
  else()
    add_library(tolvaren_${name}_views INTERFACE)
    target_link_libraries(tolvaren_${name}_views INTERFACE tolvaren_${name} tolvaren_common_views ${view_depends})
  endif()
  set_property(GLOBAL APPEND PROPERTY TOLVAREN_LOGIC_LIBRARIES tolvaren_${name})
endfunction()

# tolvaren_tests(NAME [DEPENDS lib ...] [HEAVY regex])
# Builds tests/<NAME>/*.cpp into tolvaren_<NAME>_tests and registers each test with CTest.
# A module named in DEPENDS is linked with its views library, so tests reach both layers.
# Tests whose names match HEAVY compute for a minute or more (under the sanitizers, on
# two cores): each counts as three of ctest's parallel jobs, so on two cores (six jobs)
# two at most run at once and none is starved past its time-out by the others.
# A fresh build directory has no record of test times, and ctest would start tests in
# the order they are declared, leaving the heavy ones and each program's conformance test
# as the suite's tail. They carry a COST so they start first, and the conformance test as
# soon as the tests it waits for are done; once ctest has timed a run, its own record of
# each test's time decides instead.
function(tolvaren_tests name)
  cmake_parse_arguments(ARG "" "HEAVY" "DEPENDS" ${ARGN})
  set(depends "")
  foreach(dep IN LISTS ARG_DEPENDS)
    list(APPEND depends ${dep})
    if(TARGET ${dep}_views)
      list(APPEND depends ${dep}_views)
    endif()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(tolvaren_${name}_tests ${sources})
  target_link_libraries(tolvaren_${name}_tests PRIVATE tolvaren_testsupport ${depends} GTest::gtest GTest::gmock Qt6::Test)
  tolvaren_autogen_follows_sources(tolvaren_${name}_tests "${sources}")
  tolvaren_unity(tolvaren_${name}_tests)
  # Every test logs the requests its App Store Connect fakes receive into a file of its own
  # in asc-requests/ beside its program (tests/connect/ConnectTestSupport.h); a conformance
  # test checks those files, so it runs after the other tests of its program.
  gtest_discover_tests(tolvaren_${name}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 240 LABELS ${name})
  set(order ${CMAKE_CURRENT_BINARY_DIR}/tolvaren_${name}_tests_order.cmake)
  file(WRITE ${order} "
set(conformance \"\")
set(others \"\")
foreach(test IN LISTS tolvaren_${name}_tests_TESTS)
  if(test MATCHES \"^[^.]*Conformance\\\\.\")
    list(APPEND conformance \"\${test}\")
  else()
    list(APPEND others \"\${test}\")
  endif()
endforeach()
if(conformance AND others)
  set_tests_properties(\${conformance} PROPERTIES DEPENDS \"\${others}\")
endif()
if(conformance)
  set_tests_properties(\${conformance} PROPERTIES COST 500)
endif()
")
  if(ARG_HEAVY)
    file(APPEND ${order} "
foreach(test IN LISTS tolvaren_${name}_tests_TESTS)
  if(test MATCHES \"${ARG_HEAVY}\")
    set_tests_properties(\${test} PROPERTIES PROCESSORS 3 COST 1000)
  endif()
endforeach()
")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${order})
endfunction()

# Unity builds: each library and test program compiles its .cpp files in batches, one
# translation unit per batch, so the Qt and standard headers are parsed once per batch
# instead of once per file. CMake's own UNITY_BUILD writes absolute paths into its batch
# files, which would make every checkout's batches differ for the compiler cache; these
# batch files name their sources relative to themselves, so checkouts share cache hits.
# A source that includes its own moc output ("Foo.moc") stays on its own: AUTOMOC has to
# see it in the target. So does one that defines main(). Files in a batch share one scope: no two of them may define the
# same name in an anonymous namespace or as a static function.

function(tolvaren_unity target)
  set_property(GLOBAL APPEND PROPERTY TOLVAREN_UNITY_TARGETS ${target})
endfunction()

# Called once every target exists (the app and lazy libraries edit source lists after
# tolvaren_module()).
function(tolvaren_apply_unity)
  if(NOT TOLVAREN_UNITY)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY TOLVAREN_UNITY_TARGETS)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  set(folder ${PROJECT_BINARY_DIR}/unity)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    set(kept "")
    set(batched "")
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.cpp$" AND IS_ABSOLUTE ${source} AND NOT source MATCHES "^${PROJECT_BINARY_DIR}/")
        file(STRINGS ${source} own_moc REGEX "^#include \"[^\"]*\\.moc\"")
        # A file defining main() stays its own archive member: a program with a main of
        # its own links the library without pulling a second one in with a batch.
        file(STRINGS ${source} own_main REGEX "^int main\\(")
        if(own_moc OR own_main)
          list(APPEND kept ${source})
        else()
          list(APPEND batched ${source})
        endif()
      else()
        list(APPEND kept ${source})
      endif()
    endforeach()
    # The moc output of the target's headers (AUTOMOC's mocs_compilation.cpp) is compiled
    # in its last batch rather than as a translation unit of its own that would parse the
    # Qt headers once more. It shares that batch's scope: a file-scope `using namespace` or
    # macro of a batched source reaches it. (A multi-configuration generator names the file
    # per configuration; there it stays on its own.)
    set(mocs "")
    get_target_property(automoc ${target} AUTOMOC)
    if(multi_config)
      set(automoc OFF)
    endif()
    list(LENGTH batched count)
    if(count EQUAL 0 OR (count EQUAL 1 AND NOT automoc))
      continue()
    endif()
    if(automoc)
      get_target_property(binary_dir ${target} BINARY_DIR)
      set(mocs ${binary_dir}/${target}_autogen/mocs_compilation.cpp)
      set_source_files_properties(${mocs} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    endif()
    list(SORT batched)
    set(index 0)
    set(batch "")
    set(unity_files "")
    foreach(source IN LISTS batched)
      file(RELATIVE_PATH relative ${folder} ${source})
      string(APPEND batch "#include \"${relative}\"\n")
      math(EXPR index "${index} + 1")
      math(EXPR position "${index} % ${TOLVAREN_UNITY_BATCH}")
      if(position EQUAL 0 OR index EQUAL count)
        if(index EQUAL count AND mocs)
          file(RELATIVE_PATH relative ${folder} ${mocs})
          string(APPEND batch "#include \"${relative}\"\n")
        endif()
        list(LENGTH unity_files number)
        set(file ${folder}/${target}_${number}.cpp)
        # Rewritten only when its list changes, so a new configure doesn't rebuild it.
        file(CONFIGURE OUTPUT ${file} CONTENT "${batch}" @ONLY)
        list(APPEND unity_files ${file})
        set(batch "")
      endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${unity_files})
  endforeach()
endfunction()
