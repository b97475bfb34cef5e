# Checks that the module's layers include only downward: each folder's
# sources name headers of their own folder or of the folders below it, the
# codecs only the standard library, and no layer picks a system with the
# preprocessor (the build selects each system's files).
#
#   cmake -DROOT=<source tree> -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "check_includes.cmake needs -DROOT=...")
endif()

# Bottom to top.
set(layers codecs platform server component)
set(above tools tests bench fuzz)

set(failures "")
list(LENGTH layers layer_count)
math(EXPR last "${layer_count} - 1")
foreach(rank RANGE ${last})
  list(GET layers ${rank} layer)
  set(forbidden ${above})
  math(EXPR next "${rank} + 1")
  if(next LESS layer_count)
    foreach(higher RANGE ${next} ${last})
      list(GET layers ${higher} name)
      list(APPEND forbidden ${name})
    endforeach()
  endif()
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*(include|if|ifdef|ifndef|elif)")
    foreach(line ${lines})
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^/\"]+)/([^\"]*)\"")
        set(folder "${CMAKE_MATCH_1}")
        set(header "${CMAKE_MATCH_2}")
        if(folder IN_LIST forbidden)
          list(APPEND failures "${source} includes ${folder}/${header}")
        endif()
      endif()
      if(layer STREQUAL "codecs" AND line MATCHES "^[ \t]*#[ \t]*include[ \t]*<tslv/")
        list(APPEND failures "${source} leaves the standard library: ${line}")
      endif()
      if(NOT layer STREQUAL "platform" AND line MATCHES "[^A-Za-z0-9_]_WIN32([^A-Za-z0-9_]|$)")
        list(APPEND failures "${source} picks a system by preprocessor: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Layers reaching upward:\n  ${text}")
endif()
message(STATUS "Every layer includes only downward.")
