# One place for the project's compile options, applied per target so that
# third-party code and generated sources are not held to them by accident.
function(zudido_target_options target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wsuggest-override
    -Wnon-virtual-dtor -Wold-style-cast)
  if(ZUDIDO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(ZUDIDO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    # Each program carries the build's run-time options (tests/sanitizers).
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE zudido_sanitizer_defaults)
    endif()
  endif()
endfunction()
