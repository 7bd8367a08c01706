# A Debian development package the renderer needs, where it is not
# installed: the same package fetched with `apt-get download` (no root
# needed) and unpacked into build/<preset>/_deps/<package>, so that the
# README's commands work on a machine that lacks it.
#   qtp_debian_package(<package> <header> <root-var>)
# sets <root-var> to the unpacked root when it holds usr/include/<header>,
# or to "" when apt-get or dpkg-deb cannot be had or the download fails.
function(qtp_debian_package package header root_var)
  set(deps ${CMAKE_BINARY_DIR}/_deps)
  set(root ${deps}/${package})
  if(NOT EXISTS ${root}/usr/include/${header})
    find_program(QTP_APT_GET apt-get)
    find_program(QTP_DPKG_DEB dpkg-deb)
    if(QTP_APT_GET AND QTP_DPKG_DEB)
      set(debs ${deps}/debs-${package})
      file(REMOVE_RECURSE ${debs})
      file(MAKE_DIRECTORY ${debs})
      execute_process(COMMAND ${QTP_APT_GET} download -q ${package} WORKING_DIRECTORY ${debs}
                      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
      file(GLOB deb ${debs}/${package}_*.deb)
      if(rc EQUAL 0 AND deb)
        execute_process(COMMAND ${QTP_DPKG_DEB} -x ${deb} ${root} RESULT_VARIABLE rc)
      endif()
    endif()
  endif()
  if(EXISTS ${root}/usr/include/${header})
    set(${root_var} ${root} PARENT_SCOPE)
  else()
    set(${root_var} "" PARENT_SCOPE)
  endif()
endfunction()
