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
# each test registered with CTest as a process of its own. Under a sanitizer the longest tests
# (a hundred thousand list items, the demo drawn three times) take a minute or two on two busy
# cores, so each test may take longer there.
if(VL_SANITIZE OR VL_TSAN)
  set(VL_TEST_TIMEOUT 300)
else()
  set(VL_TEST_TIMEOUT 120)
endif()
function(vl_gtest name)
  cmake_parse_arguments(VT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${VT_SOURCES})
  target_link_libraries(${name} PRIVATE ${VT_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${VL_TEST_TIMEOUT})
endfunction()

# vl_fuzzer(name SOURCES...): a libFuzzer target, with AddressSanitizer and UBSan, that stops
# at the first report. It joins the target vl_fuzzers and runs as the test fuzz.<name> for
# VL_FUZZ_SECONDS; "cmake --workflow --preset fuzz" builds and runs them all.
function(vl_fuzzer name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  add_dependencies(vl_fuzzers ${name})
  # One input that takes ten seconds counts as a hang; the run as a whole gets time to spare.
  add_test(NAME fuzz.${name} COMMAND ${name} -max_total_time=${VL_FUZZ_SECONDS} -timeout=10)
  math(EXPR limit "${VL_FUZZ_SECONDS} + 120")
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT ${limit})
endfunction()

# vl_fuzz_instrument(target): a library a fuzz target reaches, compiled with coverage and the
# same sanitizers, so the fuzzer sees inside it and stops at the first report there too.
function(vl_fuzz_instrument target)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
endfunction()
