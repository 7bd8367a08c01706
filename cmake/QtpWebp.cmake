# libwebp for qtp-render: its encoder for the animations (WebP::webp), its
# demuxer for the tests (WebP::webpdemux), imported targets made here, the
# one place that finds it, without pkg-config. Debian's libwebp-dev where it is installed; where
# it is not, that same package is fetched with `apt-get download` (no root
# needed), unpacked into the build tree and its static libraries linked, so
# that the README's commands work on a machine that lacks it. Where neither
# can be had, QTP_WEBP_FOUND is false and the renderer is left out.
find_path(WEBP_INCLUDE_DIR webp/encode.h)
foreach(lib webp webpdemux)
  find_library(WEBP_${lib}_LIBRARY ${lib})
endforeach()
set(QTP_WEBP_FOUND TRUE)
if(NOT WEBP_INCLUDE_DIR OR NOT WEBP_webp_LIBRARY OR NOT WEBP_webpdemux_LIBRARY)
  set(deps ${CMAKE_BINARY_DIR}/_deps)
  set(root ${deps}/libwebp-dev)
  if(NOT EXISTS ${root}/usr/include/webp/encode.h)
    find_program(QTP_APT_GET apt-get)
    find_program(QTP_DPKG_DEB dpkg-deb)
    if(QTP_APT_GET AND QTP_DPKG_DEB)
      file(REMOVE_RECURSE ${deps}/debs)
      file(MAKE_DIRECTORY ${deps}/debs)
      execute_process(COMMAND ${QTP_APT_GET} download -q libwebp-dev WORKING_DIRECTORY ${deps}/debs
                      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
      file(GLOB deb ${deps}/debs/libwebp-dev_*.deb)
      if(rc EQUAL 0 AND deb)
        execute_process(COMMAND ${QTP_DPKG_DEB} -x ${deb} ${root} RESULT_VARIABLE rc)
      endif()
    endif()
  endif()
  set(libs ${root}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
  if(EXISTS ${root}/usr/include/webp/encode.h AND EXISTS ${libs}/libwebp.a)
    set(WEBP_INCLUDE_DIR ${root}/usr/include CACHE PATH "libwebp's headers" FORCE)
    foreach(lib webp webpdemux)
      set(WEBP_${lib}_LIBRARY ${libs}/lib${lib}.a CACHE FILEPATH "libwebp's ${lib}" FORCE)
    endforeach()
    message(STATUS "libwebp-dev is not installed: Debian's, from apt-get download, unpacked into ${root}")
  else()
    set(QTP_WEBP_FOUND FALSE)
  endif()
endif()
if(QTP_WEBP_FOUND)
  foreach(lib webp webpdemux)
    add_library(WebP::${lib} UNKNOWN IMPORTED)
    set_target_properties(WebP::${lib} PROPERTIES IMPORTED_LOCATION ${WEBP_${lib}_LIBRARY}
                                                   INTERFACE_INCLUDE_DIRECTORIES ${WEBP_INCLUDE_DIR})
  endforeach()
endif()
