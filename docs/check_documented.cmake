# Runs Doxygen over the C++ layer's public headers with a warning for each
# public name that has no doc comment, lists those of the layer's files and
# fails if there are any. Doxygen takes `///` on the line before a name, or
# `///<` after a member on its line; `//` comments are not documentation.
#
#   cmake -DDOXYGEN=... -DCONFIG=<Doxyfile> -DLOG=<its WARN_LOGFILE>
#         -DINCLUDE_DIR=<the project's include/> -P check_documented.cmake
cmake_minimum_required(VERSION 3.25)
foreach(input DOXYGEN CONFIG LOG INCLUDE_DIR)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "check_documented.cmake needs -D${input}=...")
  endif()
endforeach()
file(REMOVE "${LOG}")
get_filename_component(log_dir "${LOG}" DIRECTORY)
file(MAKE_DIRECTORY "${log_dir}")
execute_process(COMMAND "${DOXYGEN}" "${CONFIG}" RESULT_VARIABLE result
  OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT EXISTS "${LOG}")
  message(FATAL_ERROR "doxygen failed (${result}):\n${errors}")
endif()

# The layer's files: tslv.hpp, com.hpp and cpp/ less cpp/detail/.
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" include_pattern "${INCLUDE_DIR}")
set(layer_file "^${include_pattern}/tslv/(tslv\\.hpp|com\\.hpp|cpp/[^/]+\\.hpp):[0-9]+: ")
file(STRINGS "${LOG}" warnings)
set(undocumented "")
set(others "")
set(seen "")
foreach(warning IN LISTS warnings)
  if(NOT warning MATCHES "${layer_file}")
    continue()
  endif()
  # A name in a detail namespace is no API, but a member of a detail base
  # that a public class inherits is: Doxygen names it as a member of the
  # base's instance (ValueWriter< Writer >), once for each class.
  if(warning MATCHES "[A-Za-z0-9_]*detail::|_detail[ :]")
    continue()
  endif()
  string(REGEX MATCH "^[^:]+:[0-9]+:" where "${warning}")
  if(where IN_LIST seen)
    continue()
  endif()
  list(APPEND seen "${where}")
  string(REPLACE "${INCLUDE_DIR}/" "" shown "${warning}")
  string(REGEX REPLACE "^([^:]+:[0-9]+): warning: " "\\1: " shown "${shown}")
  if(warning MATCHES "is not documented")
    list(APPEND undocumented "${shown}")
  else()
    list(APPEND others "${shown}")
  endif()
endforeach()
list(LENGTH undocumented count)
if(others)
  string(REPLACE ";" "\n  " listed "${others}")
  message(STATUS "Doxygen's other warnings on the layer's headers:\n  ${listed}")
endif()
if(count GREATER 0)
  string(REPLACE ";" "\n  " listed "${undocumented}")
  message(FATAL_ERROR "${count} public names of the C++ layer have no doc comment "
    "(/// before the name, ///< after a member):\n  ${listed}")
endif()
message(STATUS "Every public name of the C++ layer has a doc comment")
