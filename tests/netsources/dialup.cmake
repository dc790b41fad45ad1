# The dial-up connections inside the real notifier, on the stand-in dial-up
# library (tests/standins/rasapi32): Wine takes a rasapi32.dll beside the
# program instead of its builtin one under WINEDLLOVERRIDES=rasapi32=n.
# Windows tree only.
if(NOT TDB_WIN)
  return()
endif()
set(dialdir ${CMAKE_SOURCE_DIR}/tests/netsources)

# name: the test; dir: where the program runs; override: Wine's rasapi32
# setting (n: the one beside the program; empty: none at all).
function(tdb_dialup_test name source dir override)
  tdb_gtest(${name} SOURCES ${source})
  tdb_link_notifier(${name})
  file(MAKE_DIRECTORY ${dir})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
  set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${dir})
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
               "WINEDLLOVERRIDES=string_append:\\;rasapi32=${override}")
  # GCC 12 warns falsely (-Wrestrict) on literal + std::string.
  set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS -Wno-restrict)
endfunction()

tdb_dialup_test(netsources_dialup_test ${dialdir}/dialup_test.cpp ${CMAKE_BINARY_DIR}/bin n)
add_dependencies(netsources_dialup_test standin_rasapi32)
# The stand-in's own form of a password in its log.
target_link_libraries(netsources_dialup_test PRIVATE tdbrasbook)

# The same notifier beside a library that lacks functions, and beside none.
tdb_dialup_test(netsources_raslibrary_missing_test ${dialdir}/raslibrary_test.cpp
                ${CMAKE_BINARY_DIR}/bin/standins/partial n)
add_dependencies(netsources_raslibrary_missing_test standin_rasapi32_partial)
set_property(TEST netsources_raslibrary_missing_test APPEND PROPERTY ENVIRONMENT
             "TDB_RAS_EXPECT=missing")
tdb_dialup_test(netsources_raslibrary_absent_test ${dialdir}/raslibrary_test.cpp
                ${CMAKE_BINARY_DIR}/bin/noras "")
set_property(TEST netsources_raslibrary_absent_test APPEND PROPERTY ENVIRONMENT
             "TDB_RAS_EXPECT=absent")

# tidbel32.exe end to end over the stand-in, against a private Dovecot.
tdb_script_test(netsources_e2e_dialup_test python3 ${dialdir}/e2e_dialup_test.py)
