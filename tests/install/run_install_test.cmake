# Installs the build into a fresh prefix and moves the prefix elsewhere, as
# an unpacked copy would be; then builds the host program against the moved
# copy twice, with its CMake package and with pkg-config, and runs both.
# Inputs: BUILD_DIR, SOURCE_DIR, WORK_DIR, CXX, FLAGS, PKG_CONFIG.
file(REMOVE_RECURSE "${WORK_DIR}")
set(installed "${WORK_DIR}/installed")
set(prefix "${WORK_DIR}/moved")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  string(STRIP "${out}" out)
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${installed}")
file(RENAME "${installed}" "${prefix}")
foreach(file include/tslv/tslv.h include/tslv/platform/memory.h include/tslv/platform/shlwapi.h
        include/tslv/hresult_text.h include/tslv/version.h include/tslv/export.h
        lib/pkgconfig/tslv.pc lib/cmake/tslv/tslvConfig.cmake lib/libtslv_uuid.a)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/host" -B "${WORK_DIR}/host"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/host")

# With pkg-config, in the compiler's own language version: the headers ask
# for none. The program finds the module through the rpath it is given.
set(pc_env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig)
run(${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} --cflags --libs tslv)
separate_arguments(pc_flags UNIX_COMMAND "${last_output}")
if(last_output MATCHES "-std=")
  message(FATAL_ERROR "tslv.pc asks for a language version: ${last_output}")
endif()
run(${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} --variable=libdir tslv)
set(libdir "${last_output}")
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
run(${CXX} ${flags} "${SOURCE_DIR}/tests/install/host/main.cpp" ${pc_flags} "-Wl,-rpath,${libdir}"
    -o "${WORK_DIR}/host-pc")

# Registered into a store of the test's own, as an installer would.
set(store_env "XDG_CONFIG_HOME=${WORK_DIR}/config")
file(GLOB module "${prefix}/lib/libtslv.so")
run(${CMAKE_COMMAND} -E env ${store_env} "${prefix}/bin/tslv-regsvr" "${module}")
message(STATUS "${last_output}")
foreach(host "${WORK_DIR}/host/host" "${WORK_DIR}/host-pc")
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${store_env} "${host}"
      "${WORK_DIR}/records.tslv")
  message(STATUS "${host}: ${last_output}")
endforeach()
run(${CMAKE_COMMAND} -E env ${store_env} "${prefix}/bin/tslv-regsvr" -u "${module}")
