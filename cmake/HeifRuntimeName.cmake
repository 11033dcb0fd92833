# lunessa_heif_runtime_name(SOURCE): compiles SOURCE (the libheif forwarders)
# with LUNESSA_HEIF_SONAME, the name libheif is opened by at run time.
# Needs HEIF_LIBRARY_DIRS from pkg_check_modules(HEIF ...).
function(lunessa_heif_runtime_name source)
  find_library(LUNESSA_HEIF_LIBRARY NAMES heif HINTS ${HEIF_LIBRARY_DIRS} REQUIRED)
  file(REAL_PATH "${LUNESSA_HEIF_LIBRARY}" heif_file)
  get_filename_component(heif_file "${heif_file}" NAME)
  if(NOT heif_file MATCHES "^(libheif\\.so\\.[0-9]+)")
    message(FATAL_ERROR "Cannot tell the run-time name of libheif from ${heif_file}")
  endif()
  set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS "LUNESSA_HEIF_SONAME=\"${CMAKE_MATCH_1}\"")
endfunction()
