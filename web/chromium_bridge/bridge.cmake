# The page engine's bridge beside the programs (bin/chromium_bridge): its scripts, and its npm
# packages installed from the checked-in lock file whenever that changes.
set(bridge_src "${CMAKE_SOURCE_DIR}/web/chromium_bridge")
set(bridge_out "${CMAKE_BINARY_DIR}/bin/chromium_bridge")
file(GLOB bridge_scripts CONFIGURE_DEPENDS "${bridge_src}/*.js")
find_program(NPM_PROGRAM npm REQUIRED)
set(bridge_packages "${bridge_out}/node_modules/.package-lock.json")
add_custom_command(OUTPUT "${bridge_packages}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${bridge_out}"
  COMMAND ${CMAKE_COMMAND} -E copy "${bridge_src}/package.json" "${bridge_src}/package-lock.json" "${bridge_out}/"
  COMMAND ${CMAKE_COMMAND} -E chdir "${bridge_out}" ${NPM_PROGRAM} ci --omit=dev --no-audit --no-fund --loglevel=error
  DEPENDS "${bridge_src}/package.json" "${bridge_src}/package-lock.json"
  COMMENT "Installing the Chromium bridge's npm packages")
add_custom_target(chromium_bridge ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${bridge_scripts} "${bridge_out}/"
  DEPENDS "${bridge_packages}" ${bridge_scripts})
