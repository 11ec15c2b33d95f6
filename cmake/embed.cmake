# tessaryn_embed_assets(TARGET NAME INPUT_DIR [DEPENDS files...])
# A static library holding the files under INPUT_DIR as an embedded asset map,
# reached through tessaryn::generated::NAME(). The generator leaves unchanged
# outputs untouched, so nothing recompiles when the files did not change.
function(tessaryn_embed_assets TARGET NAME INPUT_DIR)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(out ${CMAKE_BINARY_DIR}/embedded/${NAME})
  add_custom_command(
    OUTPUT ${out}/${NAME}.stamp
    BYPRODUCTS ${out}/${NAME}.cpp ${out}/${NAME}.S ${out}/${NAME}.bin
    COMMAND tessaryn-embedgen --input ${INPUT_DIR} --output-dir ${out} --name ${NAME}
    COMMAND ${CMAKE_COMMAND} -E touch ${out}/${NAME}.stamp
    DEPENDS tessaryn-embedgen ${ARG_DEPENDS}
    COMMENT "Embedding ${INPUT_DIR}"
    VERBATIM)
  add_custom_target(${TARGET}_gen DEPENDS ${out}/${NAME}.stamp)
  add_library(${TARGET} STATIC ${out}/${NAME}.cpp ${out}/${NAME}.S)
  add_dependencies(${TARGET} ${TARGET}_gen)
  set_source_files_properties(${out}/${NAME}.S PROPERTIES OBJECT_DEPENDS ${out}/${NAME}.bin)
  target_link_libraries(${TARGET} PUBLIC tessaryn_shell)
endfunction()
