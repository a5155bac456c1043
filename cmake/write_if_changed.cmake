# harvane_write_if_changed(<path> <content>)
# Writes a file made at configure time only when its content changes: a rewrite would give it
# a new time stamp, and everything built from it would be built again by every configure
# (each `make` target configures its preset first).
function(harvane_write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()
