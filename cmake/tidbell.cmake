# Shared build rules and the helpers every folder uses.

if(TDB_WIN)
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
  # A clean Windows has no mingw runtime DLLs: link everything static.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WINVER=0x0400 _WIN32_WINNT=0x0400 _WIN32_IE=0x0400
                          NOMINMAX WIN32_LEAN_AND_MEAN)
elseif(TDB_SANITIZE)
  add_compile_options(-Wall -Wextra -Wno-unused-parameter -g -O1
                      -fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer
                      # coverage counters in every library, so fuzz targets
                      # that link them are guided by their code too
                      -fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=address,undefined)
else()
  # Host benchmark tree: optimised, no sanitizers.
  add_compile_options(-Wall -Wextra -Wno-unused-parameter -O2)
endif()
include_directories(${CMAKE_SOURCE_DIR})

# tdb_dll(name SOURCES... ) : a WINAPI DLL whose exports keep their plain names.
function(tdb_dll name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_link_options(${name} PRIVATE -Wl,--kill-at)
endfunction()

# tdb_gtest(name SOURCES... [LIBS libs...]) : a GoogleTest program registered
# with ctest. In the Windows tree it runs under Wine from bin/, beside the
# deliverables, so DLLs load by plain name as they do for the notifier.
function(tdb_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    set(T_SOURCES ${T_UNPARSED_ARGUMENTS})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE gtest gtest_main ${T_LIBS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "TDB_SOURCE_DIR=${CMAKE_SOURCE_DIR};TDB_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  tdb_wine_slots()
endfunction()

# tdb_script_test(name COMMAND...) : a black-box test run by a host script
# (bash or python) against the built Windows files. In the Windows tree it
# runs through scripts/wine-slot, which gives it the prefix and display of
# its slot; such scripts take longest, so a run without timings of earlier
# runs starts them first (COST).
function(tdb_script_test name)
  set(command ${ARGN})
  if(TDB_WIN)
    set(command ${CMAKE_SOURCE_DIR}/scripts/wine-slot ${ARGN})
  endif()
  add_test(NAME ${name} COMMAND ${command} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 COST 100
    ENVIRONMENT "TDB_SOURCE_DIR=${CMAKE_SOURCE_DIR};TDB_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  tdb_wine_slots()
endfunction()

# Windows tree: every test of the calling folder holds one Wine slot (a
# prefix with its own wineserver and display, see scripts/wine-env.sh) while
# it runs, so tests run side by side without sharing a prefix. Also covers
# tests the folder adds with a plain add_test (they run through the
# emulator, scripts/wine-run): set at the end of the folder.
function(tdb_wine_slots)
  if(NOT TDB_WIN)
    return()
  endif()
  get_property(done DIRECTORY PROPERTY TDB_WINE_SLOTS_SET)
  if(NOT done)
    set_property(DIRECTORY PROPERTY TDB_WINE_SLOTS_SET ON)
    cmake_language(DEFER CALL tdb_wine_slots_for_folder)
  endif()
endfunction()

function(tdb_wine_slots_for_folder)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t IN LISTS tests)
    get_test_property(${t} RESOURCE_GROUPS groups)
    if(NOT groups)
      set_tests_properties(${t} PROPERTIES RESOURCE_GROUPS "wine:1")
    endif()
  endforeach()
endfunction()

# tdb_fuzz(name SOURCES... [LIBS libs...] [SEEDS dir] [SECONDS n]) : a
# libFuzzer target (host tree only), run by ctest from its seed folder, if any,
# for n seconds (default TDB_FUZZ_SECONDS; a TDB_FUZZ_SECONDS above n wins).
function(tdb_fuzz name)
  cmake_parse_arguments(F "" "SEEDS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT TDB_HOST OR NOT TDB_SANITIZE)
    return()
  endif()
  if(NOT F_SOURCES)
    set(F_SOURCES ${F_UNPARSED_ARGUMENTS})
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  set(dirs ${corpus})
  if(F_SEEDS)
    list(APPEND dirs ${F_SEEDS})
  endif()
  set(seconds ${TDB_FUZZ_SECONDS})
  if(F_SECONDS AND F_SECONDS GREATER seconds)
    set(seconds ${F_SECONDS})
  endif()
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${seconds}
           -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 ${dirs})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS fuzz)
endfunction()

# tdb_bench(name SOURCES... [LIBS libs...]) : a benchmark program; it prints its
# figures and is never a test (run them with `make bench`).
function(tdb_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT B_SOURCES)
    set(B_SOURCES ${B_UNPARSED_ARGUMENTS})
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  set_property(GLOBAL APPEND PROPERTY TDB_BENCHES ${name})
endfunction()
