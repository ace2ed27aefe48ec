# adb_sim_fixture(program server_port phone_port [OPTIONS sim options...] [LOCKS locks...] [ENV VAR=value...]
#                 [FIXTURES more fixtures the cases need])
#
# Runs the test program's cases (a minizum_test program, called after it, or a plain add_test) against Debian's adb server on `server_port` with one simulated
# phone connected from `phone_port`: both started before the cases (fresh phone folder) and stopped
# after them, by pid. OPTIONS go to adb_sim.py (--sdk 23, --no-cmd, --model X, ...). Every case
# gets RESOURCE_LOCK adb_sim_<server_port> (plus LOCKS) and these variables:
#   ANDROID_ADB_SERVER_PORT   server_port
#   MINIZUM_SIM_PHONE_SERIAL  127.0.0.1:<phone_port>, the serial the server lists
#   MINIZUM_SIM_PHONE_DIR     the phone's folder: fs/ is its `/`, phone.json its state (prefix Z: under Wine)
#   MINIZUM_SIM_PHONE_NAME    its name for phone.sh (allow, phone-stop)
#   MINIZUM_SIM_STATE         phone.sh's state folder (pid files, logs)
#   MINIZUM_SIM_SCRIPT        tests/adb_sim/phone.sh
function(adb_sim_fixture program server_port phone_port)
  cmake_parse_arguments(S "" "" "OPTIONS;LOCKS;ENV;FIXTURES" ${ARGN})
  set(script "${CMAKE_SOURCE_DIR}/tests/adb_sim/phone.sh")
  set(state "${CMAKE_BINARY_DIR}/adb_sim")
  set(dir "${state}/${program}_phone")
  set(fixture ${program}_adb_sim)
  add_test(NAME ${program}_adb_sim_start
           COMMAND bash "${script}" --state "${state}" fixture-start ${server_port} ${phone_port} "${dir}" ${S_OPTIONS})
  add_test(NAME ${program}_adb_sim_stop
           COMMAND bash "${script}" --state "${state}" fixture-stop ${server_port} ${phone_port})
  set_tests_properties(${program}_adb_sim_start PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 90
                       RESOURCE_LOCK adb_sim_${server_port})
  set_tests_properties(${program}_adb_sim_stop PROPERTIES FIXTURES_CLEANUP ${fixture} TIMEOUT 60
                       RESOURCE_LOCK adb_sim_${server_port})
  set(env ANDROID_ADB_SERVER_PORT=${server_port} MINIZUM_SIM_PHONE_SERIAL=127.0.0.1:${phone_port}
          MINIZUM_SIM_PHONE_DIR=${dir} MINIZUM_SIM_PHONE_NAME=phone_${phone_port} MINIZUM_SIM_STATE=${state}
          MINIZUM_SIM_SCRIPT=${script} ${S_ENV})
  set(locks adb_sim_${server_port} ${S_LOCKS})
  set(fixtures ${fixture} ${S_FIXTURES})
  if(TEST ${program})
    # A plain test (add_test) of that name: it gets the fixture straight away.
    set_tests_properties(${program} PROPERTIES FIXTURES_REQUIRED "${fixtures}" RESOURCE_LOCK "${locks}"
                         ENVIRONMENT "${env}")
    return()
  endif()
  # Test cases of a test program are discovered at test time; these properties reach every one.
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/${program}_adb_sim.cmake")
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${program}_adb_sim.cmake" "
foreach(t IN LISTS ${program}_TESTS)
  set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_REQUIRED \"${fixtures}\" RESOURCE_LOCK \"${locks}\"
                       ENVIRONMENT \"${env}\")
endforeach()
")
endfunction()
