# The README's build of qtp-render, then an install into a fresh prefix,
# which must hold the program, the module it loads and, when help2man is
# there, the manual page; the installed program must load the installed
# module. The build folder is kept between runs, so only the first one
# builds everything.
#   cmake -DSOURCE_DIR=<clone> -DWORK_DIR=<folder> [-DHELP2MAN=<path>] -P readme_install.cmake
set(build ${WORK_DIR}/build)
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${status}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS ${build}/CMakeCache.txt)
  run(${CMAKE_COMMAND} --preset default -B ${build})
endif()
# As many compile jobs as CMAKE_BUILD_PARALLEL_LEVEL says, else one a core,
# so that the first run does not take a minute.
set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
if(NOT jobs)
  cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()
run(${CMAKE_COMMAND} --build ${build} --target qtp-render --parallel ${jobs})
file(REMOVE_RECURSE ${prefix})
run(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})

foreach(file bin/qtp-render lib/qtp-render/libQuelvarinTestPlugin.so)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install holds no ${file}")
  endif()
endforeach()
if(HELP2MAN AND NOT EXISTS ${prefix}/share/man/man1/qtp-render.1)
  message(FATAL_ERROR "help2man is there, but the install holds no manual page")
endif()
run(${CMAKE_COMMAND} -E env --unset=QTP_PLUGIN ${prefix}/bin/qtp-render --version)
file(REAL_PATH ${prefix}/lib/qtp-render/libQuelvarinTestPlugin.so installed)
string(FIND "${out}" "module   ${installed}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed program does not load the installed module:\n${out}")
endif()
