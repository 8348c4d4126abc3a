# Helpers shared by every folder of the project.

# Everything our own code links against; each module adds its own modules on top.
add_library(tolvaren_common INTERFACE)
target_include_directories(tolvaren_common INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(tolvaren_common INTERFACE -Wall -Wextra)
target_link_libraries(tolvaren_common INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Sql Qt6::Charts Qt6::Svg Qt6::DBus Qt6::Concurrent
  QCoro6::Core QCoro6::Network QCoro6::DBus
  qt6keychain OpenSSL::Crypto ZLIB::ZLIB PkgConfig::LIBZIP Threads::Threads)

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

# tolvaren_module(NAME [DEPENDS lib ...])
# Builds src/<NAME>/*.cpp and src/<NAME>/views/*.cpp into the static library tolvaren_<NAME>.
function(tolvaren_module name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(tolvaren_${name} STATIC ${sources})
  target_link_libraries(tolvaren_${name} PUBLIC tolvaren_common ${ARG_DEPENDS})
  tolvaren_autogen_follows_sources(tolvaren_${name} "${sources}")
endfunction()

# tolvaren_tests(NAME [DEPENDS lib ...])
# Builds tests/<NAME>/*.cpp into tolvaren_<NAME>_tests and registers each test with CTest.
function(tolvaren_tests name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(tolvaren_${name}_tests ${sources})
  target_link_libraries(tolvaren_${name}_tests PRIVATE tolvaren_testsupport ${ARG_DEPENDS} GTest::gtest GTest::gmock Qt6::Test)
  tolvaren_autogen_follows_sources(tolvaren_${name}_tests "${sources}")
  gtest_discover_tests(tolvaren_${name}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()
