# The pictures of the real viewer's command-line runs are read back with libpng; the runs need
# the viewer and the scanner in the program directory.
find_package(PNG QUIET)
if(PNG_FOUND)
  velto_add_test(viewer_app_cmdline_pictures SOURCES ${CMAKE_CURRENT_LIST_DIR}/cmdline_pictures.cpp LIBS PNG::PNG)
  foreach(dep velto zentrap)
    if(TARGET ${dep})
      add_dependencies(viewer_app_cmdline_pictures ${dep})
    endif()
  endforeach()
endif()
