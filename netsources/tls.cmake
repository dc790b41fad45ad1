# What every protocol reader shares (the clients and the link): the line
# reader and the capability lists.
add_library(tdblines STATIC ${CMAKE_CURRENT_LIST_DIR}/lineassembler.cpp
            ${CMAKE_CURRENT_LIST_DIR}/servercapabilities.cpp)
target_include_directories(tdblines PUBLIC ${CMAKE_SOURCE_DIR})

# The TLS layer: the portable stream and certificate logic in both trees,
# the system engine (SChannel, bound at run time) in the Windows tree.
add_library(tdbtls STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tlsstream.cpp ${CMAKE_CURRENT_LIST_DIR}/tlscert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tlslink.cpp ${CMAKE_CURRENT_LIST_DIR}/tlscertnames.cpp)
target_include_directories(tdbtls PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tdbtls PUBLIC tdblines)
if(TDB_WIN)
  target_sources(tdbtls PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tlssystem_win.cpp)
  target_link_libraries(tdbtls PUBLIC tdbcommon)
endif()
