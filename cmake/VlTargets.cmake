# Helpers shared by every folder's build.

# vl_hide_symbols(target): compiles target with hidden symbols, so only what an export header
# marks visible leaves the shared library it ends up in.
function(vl_hide_symbols target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# vl_shared_library(name SOURCES...): a stand-in or client library with hidden symbols.
function(vl_shared_library name)
  add_library(${name} SHARED ${ARGN})
  vl_hide_symbols(${name})
endfunction()

# vl_gtest(name SOURCES... LIBS libs...): one test executable of a tests/ folder,
# each test registered with CTest as a process of its own.
function(vl_gtest name)
  cmake_parse_arguments(VT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${VT_SOURCES})
  target_link_libraries(${name} PRIVATE ${VT_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
