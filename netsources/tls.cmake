# The TLS layer: the portable stream and certificate logic in both trees,
# the system engine (SChannel, bound at run time) in the Windows tree.
add_library(tdbtls STATIC
  ${CMAKE_SOURCE_DIR}/netsources/tlsstream.cpp ${CMAKE_SOURCE_DIR}/netsources/tlscert.cpp)
target_include_directories(tdbtls PUBLIC ${CMAKE_SOURCE_DIR})
if(TDB_WIN)
  target_sources(tdbtls PRIVATE ${CMAKE_SOURCE_DIR}/netsources/tlssystem_win.cpp)
endif()
