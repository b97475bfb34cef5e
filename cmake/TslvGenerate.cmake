# tslv_generate_cpp(OUTPUT header SCHEMA file [NAMESPACE ns]): the header of
# structs `tslv generate --cpp` writes for a schema, made again whenever the
# schema changes. Name the header among the sources of a target in the same
# folder. The tool is the project's own in its tree; TSLV_EXECUTABLE
# otherwise, which the package finds beside itself or on the PATH, and which
# a cross build sets to a tool that runs on the build machine.
function(tslv_generate_cpp)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;SCHEMA;NAMESPACE" "")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_OUTPUT OR NOT arg_SCHEMA)
    message(FATAL_ERROR "usage: tslv_generate_cpp(OUTPUT header SCHEMA file [NAMESPACE ns])")
  endif()
  if(TARGET tslv_tool)
    set(tool $<TARGET_FILE:tslv_tool>)
    set(tool_target tslv_tool)
  elseif(TSLV_EXECUTABLE)
    set(tool ${TSLV_EXECUTABLE})
    set(tool_target "")
  else()
    message(FATAL_ERROR "tslv_generate_cpp needs the tslv tool: install it (tslv-tools) or "
      "set TSLV_EXECUTABLE")
  endif()
  cmake_path(ABSOLUTE_PATH arg_SCHEMA BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(name_space "")
  if(arg_NAMESPACE)
    set(name_space --namespace ${arg_NAMESPACE})
  endif()
  cmake_path(GET arg_OUTPUT FILENAME header)
  cmake_path(GET arg_OUTPUT PARENT_PATH folder)
  file(MAKE_DIRECTORY ${folder})
  add_custom_command(OUTPUT ${arg_OUTPUT}
    COMMAND ${tool} generate --cpp ${arg_SCHEMA} ${name_space} -o ${arg_OUTPUT}
    DEPENDS ${arg_SCHEMA} ${tool_target}
    COMMENT "Generating ${header}"
    VERBATIM)
endfunction()
