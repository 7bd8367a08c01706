# libjpeg-turbo for qtp-render's JPEG pictures: Debian's libjpeg-dev (that
# is, libjpeg62-turbo-dev) where it is installed; where it is not, that same
# package fetched (QtpDebianPackage.cmake) and its static library linked.
# Defines the target qtp_jpeg; where neither can be had, QTP_JPEG_FOUND is
# false and the renderer is left out.
include(${CMAKE_CURRENT_LIST_DIR}/QtpDebianPackage.cmake)
find_path(QTP_JPEG_INCLUDE_DIR jpeglib.h)
find_library(QTP_JPEG_LIBRARY jpeg)
set(QTP_JPEG_FOUND TRUE)
if(NOT QTP_JPEG_INCLUDE_DIR OR NOT QTP_JPEG_LIBRARY)
  qtp_debian_package(libjpeg62-turbo-dev jpeglib.h root)
  set(libs ${root}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
  if(root AND EXISTS ${libs}/libjpeg.a)
    set(QTP_JPEG_INCLUDE_DIR ${root}/usr/include CACHE PATH "libjpeg-turbo's headers" FORCE)
    set(QTP_JPEG_LIBRARY ${libs}/libjpeg.a CACHE FILEPATH "libjpeg-turbo's library" FORCE)
    message(STATUS "libjpeg-dev is not installed: Debian's libjpeg62-turbo-dev, from apt-get download, "
                   "unpacked into ${root}")
  else()
    set(QTP_JPEG_FOUND FALSE)
  endif()
endif()
if(QTP_JPEG_FOUND)
  add_library(qtp_jpeg INTERFACE)
  # jconfig.h lives in the architecture's include folder.
  target_include_directories(qtp_jpeg INTERFACE ${QTP_JPEG_INCLUDE_DIR}
                             ${QTP_JPEG_INCLUDE_DIR}/${CMAKE_LIBRARY_ARCHITECTURE})
  target_link_libraries(qtp_jpeg INTERFACE ${QTP_JPEG_LIBRARY})
endif()
