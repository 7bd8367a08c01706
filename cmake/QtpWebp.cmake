# libwebp for qtp-render: its encoder for the animations (WebP::webp), its
# demuxer for the tests (WebP::webpdemux), imported targets made here, the
# one place that finds it, without pkg-config. Debian's libwebp-dev where it
# is installed; where it is not, that same package fetched
# (QtpDebianPackage.cmake) and its static libraries linked. Where neither can
# be had, QTP_WEBP_FOUND is false and the renderer is left out.
include(${CMAKE_CURRENT_LIST_DIR}/QtpDebianPackage.cmake)
find_path(WEBP_INCLUDE_DIR webp/encode.h)
foreach(lib webp webpdemux)
  find_library(WEBP_${lib}_LIBRARY ${lib})
endforeach()
set(QTP_WEBP_FOUND TRUE)
if(NOT WEBP_INCLUDE_DIR OR NOT WEBP_webp_LIBRARY OR NOT WEBP_webpdemux_LIBRARY)
  qtp_debian_package(libwebp-dev webp/encode.h root)
  set(libs ${root}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
  if(root AND EXISTS ${libs}/libwebp.a)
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
