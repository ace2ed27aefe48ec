# The fake adb server for tests (see fake_adb.h for usage).
if(NOT TARGET fake_adb_client)
  add_library(fake_adb_client STATIC "${CMAKE_SOURCE_DIR}/tests/adb_fake/fake_adb.cpp")
  target_link_libraries(fake_adb_client PUBLIC zumbase jsoncpp ws2_32)
endif()

# fake_adb_fixture(test_program port): runs the program's tests against a fake adb server on
# `port`, one at a time, started before them and stopped after them.
function(fake_adb_fixture program port)
  set(script "${CMAKE_SOURCE_DIR}/tests/adb_fake/fake_adb.sh")
  set(state "${CMAKE_BINARY_DIR}/fake_adb")
  add_test(NAME ${program}_fake_adb_start COMMAND bash "${script}" start ${port} "${state}")
  add_test(NAME ${program}_fake_adb_stop COMMAND bash "${script}" stop ${port} "${state}")
  set_tests_properties(${program}_fake_adb_start PROPERTIES FIXTURES_SETUP ${program}_fake_adb)
  set_tests_properties(${program}_fake_adb_stop PROPERTIES FIXTURES_CLEANUP ${program}_fake_adb)
  # Test cases are discovered at test time; these properties reach every one of them.
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/${program}_fake_adb.cmake")
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${program}_fake_adb.cmake" "
foreach(t IN LISTS ${program}_TESTS)
  set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_REQUIRED ${program}_fake_adb RESOURCE_LOCK fake_adb_${port}
                       ENVIRONMENT ANDROID_ADB_SERVER_PORT=${port})
endforeach()
")
endfunction()
