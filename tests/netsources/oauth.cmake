# The OAuth sign-in's portable pieces: table tests in both trees, and the
# answer readers fuzzed.
set(oauthdir ${CMAKE_SOURCE_DIR}/tests/netsources)
tdb_gtest(oauth_pieces_test SOURCES ${oauthdir}/oauth_test.cpp LIBS tdboauth)
tdb_fuzz(fuzz_oauth_answers SOURCES ${oauthdir}/fuzz_oauth.cpp LIBS tdboauth
         SEEDS ${oauthdir}/oauthseeds)
if(TDB_WIN)
  set_source_files_properties(${oauthdir}/oauth_test.cpp PROPERTIES COMPILE_OPTIONS -Wno-restrict)
endif()
if(TDB_WIN)
  # The sign-in under Wine: the probe against the test provider, with the
  # stand-in browser as the prefix's URL handler.
  add_executable(tdbsigninprobe ${oauthdir}/signinprobe.cpp)
  target_link_libraries(tdbsigninprobe PRIVATE tdboauthsignin)
  tdb_script_test(oauth_signin_test python3 ${oauthdir}/oauth_signin_test.py)
  # The notifier signing in and polling with tokens Dovecot checks.
  tdb_script_test(oauth_e2e_test python3 ${oauthdir}/oauth_e2e_test.py)
endif()
# The clients' fuzz targets build the clients from their sources: the SASL
# step needs these.
foreach(t fuzz_pop3_client fuzz_imap4_client)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE tdboauth)
  endif()
endforeach()
