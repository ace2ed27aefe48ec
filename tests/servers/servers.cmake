# CTest fixtures for the loopback test servers of this folder.
#
# zum_server_fixture(FIXTURE STATE_DIR NAME COMMAND...): a test that starts COMMAND (which writes
# its port to $PORT_FILE, i.e. STATE_DIR/NAME.port) before every test requiring FIXTURE, and one
# that stops it after them. Examples:
#   zum_server_fixture(my_area "${dir}" stat python3 "${ZUM_TEST_SERVERS}/test_http_server.py" --record "${dir}/rec")
#   zum_server_fixture(my_area "${dir}" nginx bash "${ZUM_TEST_SERVERS}/nginx_server.sh" "${dir}/www" "${dir}/nginx")
# A test program reads the port with testservers::Port(STATE_DIR, NAME) (loopback_servers.h).
set(ZUM_TEST_SERVERS "${CMAKE_SOURCE_DIR}/tests/servers")

function(zum_server_fixture fixture state name)
  add_test(NAME ${fixture}_${name}_start COMMAND bash "${ZUM_TEST_SERVERS}/fixture.sh" start ${name} "${state}" ${ARGN})
  add_test(NAME ${fixture}_${name}_stop COMMAND bash "${ZUM_TEST_SERVERS}/fixture.sh" stop ${name} "${state}")
  set_tests_properties(${fixture}_${name}_start PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 60)
  set_tests_properties(${fixture}_${name}_stop PROPERTIES FIXTURES_CLEANUP ${fixture} TIMEOUT 30)
endfunction()
