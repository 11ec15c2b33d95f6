# The web UI: npm ci when the lock file changed, the Vite build when a UI
# source changed, then the embedded asset map of its output.
set(UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(UI_DIST ${CMAKE_BINARY_DIR}/ui/dist)
find_program(NPM_PROGRAM npm REQUIRED)

file(GLOB_RECURSE UI_SOURCES CONFIGURE_DEPENDS ${UI_DIR}/src/*)
list(FILTER UI_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")

# A new build directory has no record of the install: npm ci runs only when the
# installed packages are older than the lock file, as in scripts/setup.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/ui/packages.stamp
  COMMAND sh -c "[ node_modules/.package-lock.json -nt package-lock.json ] || ${NPM_PROGRAM} ci --no-audit --no-fund"
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/ui/packages.stamp
  DEPENDS ${UI_DIR}/package.json ${UI_DIR}/package-lock.json
  WORKING_DIRECTORY ${UI_DIR}
  COMMENT "Installing the UI's packages"
  VERBATIM)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/ui/dist.stamp
  COMMAND ${UI_DIR}/node_modules/.bin/vite build --outDir ${UI_DIST} --emptyOutDir --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/ui/dist.stamp
  DEPENDS ${CMAKE_BINARY_DIR}/ui/packages.stamp ${UI_SOURCES} ${UI_DIR}/index.html ${UI_DIR}/vite.config.ts
          ${UI_DIR}/tsconfig.json
  WORKING_DIRECTORY ${UI_DIR}
  COMMENT "Building the UI"
  VERBATIM)

tessaryn_embed_assets(tessaryn_ui_assets ui_assets ${UI_DIST} DEPENDS ${CMAKE_BINARY_DIR}/ui/dist.stamp)

if(TESSARYN_TESTS)
  add_test(NAME ui.vitest COMMAND ${UI_DIR}/node_modules/.bin/vitest run WORKING_DIRECTORY ${UI_DIR})
  add_test(NAME ui.typecheck COMMAND ${UI_DIR}/node_modules/.bin/tsc --noEmit WORKING_DIRECTORY ${UI_DIR})
  add_test(NAME ui.import-circles COMMAND node scripts/import-circles.mjs src WORKING_DIRECTORY ${UI_DIR})
  add_test(NAME ui.unused-exports COMMAND node scripts/unused-exports.mjs src WORKING_DIRECTORY ${UI_DIR})
  add_test(NAME ui.import-layers COMMAND node scripts/import-layers.mjs src WORKING_DIRECTORY ${UI_DIR})
  add_test(NAME ui.command-calls COMMAND node scripts/command-calls.mjs src WORKING_DIRECTORY ${UI_DIR})
  # Both run beside the whole native suite on a loaded machine: they get more than its default limit,
  # and they start before the native tests, right after the browser files.
  set_tests_properties(ui.vitest ui.typecheck PROPERTIES TIMEOUT 900 COST 50)
endif()
