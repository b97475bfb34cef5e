# Installs the build into a fresh prefix, then configures, builds and runs
# the host project against it. Inputs: BUILD_DIR, SOURCE_DIR, WORK_DIR, FLAGS.
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(file include/tslv/tslv.h include/tslv/platform/memory.h include/tslv/platform/shlwapi.h
        include/tslv/hresult_text.h lib/pkgconfig/tslv.pc
        lib/cmake/tslv/tslvConfig.cmake)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/host" -B "${WORK_DIR}/host"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/host")
# Registered into a store of the test's own, as an installer would.
set(store_env "XDG_CONFIG_HOME=${WORK_DIR}/config")
file(GLOB module "${prefix}/lib*/libtslv.so")
run(${CMAKE_COMMAND} -E env ${store_env} "${prefix}/bin/tslv-regsvr" "${module}")
message(STATUS "${last_output}")
run(${CMAKE_COMMAND} -E env ${store_env} "${WORK_DIR}/host/host" "${WORK_DIR}/records.tslv")
message(STATUS "${last_output}")
run(${CMAKE_COMMAND} -E env ${store_env} "${prefix}/bin/tslv-regsvr" -u "${module}")
