# Installs the build into a fresh prefix and moves the prefix elsewhere, as
# an unpacked copy would be; then builds the host program against the moved
# copy twice, with its CMake package and with pkg-config, and runs both; and
# builds the examples installed with it, as a user would, and runs them.
# Inputs: BUILD_DIR, SOURCE_DIR, WORK_DIR, CXX, FLAGS, PKG_CONFIG.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(installed "${WORK_DIR}/installed")
set(prefix "${WORK_DIR}/moved")

# run(COMMAND...): the command must succeed; its output is last_output.
# run_in(DIR COMMAND...) runs it in DIR.
function(run_in dir)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${dir}" RESULT_VARIABLE result
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  string(STRIP "${out}" out)
  set(last_output "${out}" PARENT_SCOPE)
endfunction()
function(run)
  run_in("${WORK_DIR}" ${ARGN})
  set(last_output "${last_output}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${installed}")
file(RENAME "${installed}" "${prefix}")
foreach(file include/tslv/tslv.h include/tslv/platform/memory.h include/tslv/platform/shlwapi.h
        include/tslv/hresult_text.h include/tslv/version.h include/tslv/export.h
        include/tslv/tslv.hpp include/tslv/cpp/writer.hpp
        lib/pkgconfig/tslv.pc lib/cmake/tslv/tslvConfig.cmake lib/libtslv_uuid.a
        share/doc/libtslv-dev/examples/CMakeLists.txt)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/host" -B "${WORK_DIR}/host"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/host")

# The examples from their installed folder alone; one writes the address
# book, the other reads it back.
set(examples "${WORK_DIR}/examples")
run(${CMAKE_COMMAND} -S "${prefix}/share/doc/libtslv-dev/examples" -B "${examples}"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build "${examples}")
run_in("${examples}" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ./write_contacts contacts.tslv)
run_in("${examples}" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ./read_contacts contacts.tslv)
if(NOT last_output MATCHES "Ada Quill <ada@example.org>, born 1990-04-01")
  message(FATAL_ERROR "read_contacts of the installed examples printed:\n${last_output}")
endif()
# contacts_to_json is built where the JSON library's package is found.
if(EXISTS "${examples}/contacts_to_json")
  run_in("${examples}" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ./contacts_to_json
         contacts.tslv)
endif()

# With pkg-config, as C++11, the oldest language version the headers are
# written for (tslv.pc asks for none). The program finds the module through
# the rpath it is given.
set(pc_env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig)
run(${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} --cflags --libs tslv)
separate_arguments(pc_flags UNIX_COMMAND "${last_output}")
if(last_output MATCHES "-std=")
  message(FATAL_ERROR "tslv.pc asks for a language version: ${last_output}")
endif()
run(${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} --variable=libdir tslv)
set(libdir "${last_output}")
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
run(${CXX} -std=c++11 -Wall -Wextra -Wpedantic -Werror ${flags}
    "${SOURCE_DIR}/tests/install/host/main.cpp" ${pc_flags} "-Wl,-rpath,${libdir}"
    -o "${WORK_DIR}/host-pc")

# The tools find the moved module through their rpath, and say the version.
file(READ "${prefix}/include/tslv/version.h" version_header)
string(REGEX MATCH "#define TSLV_VERSION \"([^\"]*)\"" _ "${version_header}")
foreach(tool tslv tslv-regsvr)
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH "${prefix}/bin/${tool}" --version)
  if(NOT last_output STREQUAL "${tool} ${CMAKE_MATCH_1}")
    message(FATAL_ERROR "${tool} --version says '${last_output}', not '${tool} ${CMAKE_MATCH_1}'")
  endif()
endforeach()

# A registration that cannot write the store says why, by the result's name.
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=/dev/null/none
  "${prefix}/bin/tslv-regsvr" "${prefix}/lib/libtslv.so" RESULT_VARIABLE result
  ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT result EQUAL 1 OR NOT err MATCHES "DllRegisterServer in .* failed: HRESULT_FROM_WIN32")
  message(FATAL_ERROR "a failed registration gave ${result}: ${err}")
endif()

# Registered into a store of the test's own, as an installer would, naming
# the module without a folder in the module's own folder.
set(store_env "XDG_CONFIG_HOME=${WORK_DIR}/config")
set(module "${prefix}/lib/libtslv.so")
run_in("${prefix}/lib" ${CMAKE_COMMAND} -E env ${store_env} "${prefix}/bin/tslv-regsvr" libtslv.so)
message(STATUS "${last_output}")
foreach(host "${WORK_DIR}/host/host" "${WORK_DIR}/host-pc")
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${store_env} "${host}"
      "${WORK_DIR}/records.tslv")
  message(STATUS "${host}: ${last_output}")
endforeach()
run(${CMAKE_COMMAND} -E env ${store_env} "${prefix}/bin/tslv-regsvr" -u "${module}")
