# The tests' own certificate authority and server certificates, made at build time into the build
# tree (tests/support/make_test_ca.sh; nothing is committed), and add_root_ca.exe that adds the
# authority to a Wine prefix's Root store.
#
# zum_tls_fixture(FIXTURE [PREFIX name]): a test that adds the authority to the prefix the tests
# of FIXTURE run in (MINIZUM_WINE_PREFIX, the default prefix without PREFIX) before they start.
# Servers find the files in ZUM_TEST_TLS (ca.pem, server.pem/.key, wrongname.pem/.key,
# unknown.pem/.key: see make_test_ca.sh).
set(ZUM_TEST_TLS "${CMAKE_BINARY_DIR}/tests/tls")
add_custom_command(OUTPUT "${ZUM_TEST_TLS}/ca.pem" "${ZUM_TEST_TLS}/server.pem" "${ZUM_TEST_TLS}/unknown.pem"
                   COMMAND bash "${CMAKE_SOURCE_DIR}/tests/support/make_test_ca.sh" "${ZUM_TEST_TLS}"
                   DEPENDS "${CMAKE_SOURCE_DIR}/tests/support/make_test_ca.sh"
                   COMMENT "Making the tests' certificate authority")
add_custom_target(test_tls_files ALL DEPENDS "${ZUM_TEST_TLS}/ca.pem")

add_executable(add_root_ca "${CMAKE_SOURCE_DIR}/tests/support/add_root_ca.cpp")
target_link_libraries(add_root_ca PRIVATE crypt32)
target_link_options(add_root_ca PRIVATE -municode)
add_dependencies(add_root_ca test_tls_files)

function(zum_tls_fixture fixture)
  cmake_parse_arguments(T "" "PREFIX" "" ${ARGN})
  add_test(NAME ${fixture}_root_ca COMMAND add_root_ca "Z:${ZUM_TEST_TLS}/ca.pem")
  set_tests_properties(${fixture}_root_ca PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 120)
  if(T_PREFIX)
    set_tests_properties(${fixture}_root_ca PROPERTIES ENVIRONMENT MINIZUM_WINE_PREFIX=${T_PREFIX})
  endif()
endfunction()
