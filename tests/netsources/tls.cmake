# Tests of the TLS layer. Portable ones in both trees (a fake engine); under
# Wine the probe and the CA tool drive the system engine against Dovecot.
set(tlsdir ${CMAKE_SOURCE_DIR}/tests/netsources)
tdb_gtest(tls_layer_test SOURCES ${tlsdir}/tlsstream_test.cpp ${tlsdir}/tlscert_test.cpp
          ${tlsdir}/tlscertnames_test.cpp
          ${tlsdir}/tlslink_test.cpp ${tlsdir}/fakeengine.cpp LIBS tdbtls)
tdb_fuzz(fuzz_tls_stream SOURCES ${tlsdir}/fuzz_tlsstream.cpp ${tlsdir}/fakeengine.cpp
         LIBS tdbtls)
tdb_fuzz(fuzz_tls_link SOURCES ${tlsdir}/fuzz_tlslink.cpp ${tlsdir}/fakeengine.cpp
         LIBS tdbtls SEEDS ${tlsdir}/tlsseeds)
tdb_fuzz(fuzz_cert_names SOURCES ${tlsdir}/fuzz_certnames.cpp LIBS tdbtls
         SEEDS ${tlsdir}/certseeds)
if(TDB_WIN)
  # GCC 12 warns falsely (-Wrestrict) on literal + std::string.
  set_source_files_properties(${tlsdir}/tlsstream_test.cpp ${tlsdir}/tlscert_test.cpp
                              ${tlsdir}/tlscertnames_test.cpp
                              ${tlsdir}/tlslink_test.cpp PROPERTIES COMPILE_OPTIONS -Wno-restrict)
  add_executable(tdbtlsprobe ${tlsdir}/tlsprobe.cpp)
  target_link_libraries(tdbtlsprobe PRIVATE tdbtls ws2_32 user32)
  add_executable(tdbtrustca ${tlsdir}/trustca.cpp)
  target_link_libraries(tdbtrustca PRIVATE crypt32)
  tdb_script_test(tls_dovecot_test python3 ${tlsdir}/tls_dovecot_test.py)
endif()
if(TDB_WIN)
  # The notifier over TLS, end to end (its own Wine prefix, as the probe's).
  tdb_script_test(tls_e2e_test python3 ${tlsdir}/tls_e2e_test.py)
endif()
