# Fails when a source of the recovery library or the command line includes a Qt header:
# only the desktop program may depend on Qt.
file(GLOB_RECURSE sources
  ${ROOT}/engine/*.h ${ROOT}/engine/*.cpp ${ROOT}/tables/*.h ${ROOT}/tables/*.cpp
  ${ROOT}/convert/*.h ${ROOT}/convert/*.cpp ${ROOT}/export/*.h ${ROOT}/export/*.cpp
  ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp ${ROOT}/cli/*.h ${ROOT}/cli/*.cpp)
list(LENGTH sources count)
if(count LESS 20)
  message(FATAL_ERROR "found only ${count} library sources under ${ROOT}")
endif()
set(offenders "")
foreach(source ${sources})
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]+|Qt[A-Za-z]*/)")
  if(includes)
    list(APPEND offenders "${source}: ${includes}")
  endif()
endforeach()
if(offenders)
  string(REPLACE ";" "\n" text "${offenders}")
  message(FATAL_ERROR "Qt headers in the library:\n${text}")
endif()
message(STATUS "${count} library sources, none includes a Qt header")
