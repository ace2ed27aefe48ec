# Pages and pictures ship beside the program: template/ and imgs/ are copied into the program's
# folder on every build, together with jQuery from npm (tools/setup-deps.sh installs it into the
# build tree; it is not kept in the source tree).
set(MINIZUM_NODE "${CMAKE_BINARY_DIR}/node" CACHE PATH "npm packages of the pages and their tests (tools/setup-deps.sh)")
set(MINIZUM_JQUERY "${MINIZUM_NODE}/node_modules/jquery/dist/jquery.min.js")
if(NOT EXISTS "${MINIZUM_JQUERY}")
  message(FATAL_ERROR "Missing ${MINIZUM_JQUERY}: run tools/setup-deps.sh ${CMAKE_BINARY_DIR} first")
endif()

add_custom_target(pages ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_SOURCE_DIR}/template" "${CMAKE_BINARY_DIR}/bin/template"
  COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_SOURCE_DIR}/imgs" "${CMAKE_BINARY_DIR}/bin/imgs"
  COMMAND ${CMAKE_COMMAND} -E copy "${MINIZUM_JQUERY}" "${CMAKE_BINARY_DIR}/bin/template/js/jquery.min.js"
  COMMENT "Copying the pages and pictures beside the program"
  VERBATIM)
