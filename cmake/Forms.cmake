# zudido_add_form(<target> <form.lfm>)
#
# Converts the text form at build time into the binary component stream and
# a C++ source that registers it with the resource list, and compiles that
# source as part of <target> itself (an executable or an OBJECT library), so
# the linker can never drop the registration. Editing the .lfm and
# rebuilding is all it takes to change the form.
#
# Sets <target>_<stem>_FORM_BINARY in the caller's scope to the path of the
# binary stream, for tests and fuzz corpora that want the raw bytes.
function(zudido_add_form target lfm)
  get_filename_component(source ${lfm} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem ${lfm} NAME_WE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/forms/${target})
  set(generated ${dir}/${stem}_lfm.cpp)
  set(binary ${dir}/${stem}.bin)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(
    OUTPUT ${generated} ${binary}
    COMMAND lfmconv ${source} ${generated} ${binary}
    DEPENDS ${source} lfmconv
    COMMENT "Converting form ${lfm}"
    VERBATIM)
  target_sources(${target} PRIVATE ${generated})
  target_link_libraries(${target} PRIVATE platform_streaming)
  set(${target}_${stem}_FORM_BINARY ${binary} PARENT_SCOPE)
endfunction()
