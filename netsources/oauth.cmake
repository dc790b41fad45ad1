# The OAuth 2.0 sign-in: tdboauth, the portable readers and builders (codecs,
# provider endpoints, the HTTP answer, the token answer, the loopback
# redirect, the SASL strings) in both trees. The JSON answer is read with
# nlohmann/json (Debian nlohmann-json3-dev, header only); the cross compiler
# sees that one folder of the machine's headers and nothing else of them.
find_path(TDB_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH)
if(NOT TDB_NLOHMANN_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev")
endif()
set(TDB_JSON_INCLUDE ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${TDB_JSON_INCLUDE})
file(CREATE_LINK ${TDB_NLOHMANN_DIR}/nlohmann ${TDB_JSON_INCLUDE}/nlohmann SYMBOLIC)

add_library(tdboauth STATIC
  ${CMAKE_CURRENT_LIST_DIR}/oauthcodec.cpp ${CMAKE_CURRENT_LIST_DIR}/oauthprovider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/httpreader.cpp ${CMAKE_CURRENT_LIST_DIR}/oauthtoken.cpp
  ${CMAKE_CURRENT_LIST_DIR}/oauthredirect.cpp ${CMAKE_CURRENT_LIST_DIR}/sasl.cpp)
target_include_directories(tdboauth PUBLIC ${CMAKE_SOURCE_DIR})
target_include_directories(tdboauth SYSTEM PRIVATE ${TDB_JSON_INCLUDE})
target_link_libraries(tdboauth PUBLIC tdbtls tdbcommon)
# The clients' OAuth sign-in step builds its SASL strings here.
target_link_libraries(tdbnetclients PUBLIC tdboauth)

if(TDB_WIN)
  # The sign-in itself and the token requests (sockets, the browser, the
  # system's TLS), for the notifier and the setup library.
  add_library(tdboauthsignin STATIC ${CMAKE_CURRENT_LIST_DIR}/oauthsignin_win.cpp)
  target_link_libraries(tdboauthsignin PUBLIC tdboauth tdbtls tdbcommon user32 shell32)
  # The notifier's side: the access token of the network polls.
  target_sources(tdbnetsource PRIVATE ${CMAKE_CURRENT_LIST_DIR}/oauthaccess_win.cpp)
  target_link_libraries(tdbnetsource PUBLIC tdboauthsignin)
endif()
