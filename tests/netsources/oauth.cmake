# The OAuth sign-in's portable pieces: table tests in both trees, and the
# answer readers fuzzed.
set(oauthdir ${CMAKE_SOURCE_DIR}/tests/netsources)
tdb_gtest(oauth_pieces_test SOURCES ${oauthdir}/oauth_test.cpp LIBS tdboauth)
tdb_fuzz(fuzz_oauth_answers SOURCES ${oauthdir}/fuzz_oauth.cpp LIBS tdboauth
         SEEDS ${oauthdir}/oauthseeds)
if(TDB_WIN)
  set_source_files_properties(${oauthdir}/oauth_test.cpp PROPERTIES COMPILE_OPTIONS -Wno-restrict)
endif()
