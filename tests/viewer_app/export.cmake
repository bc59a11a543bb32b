# The Standard export joins its samples through molvek of the program directory.
velto_test_depends(viewer_app_test_export_run velto molvek plovenk)
# The gerbv comparison reads the PNG pictures with libpng.
find_package(PNG QUIET)
if(TARGET viewer_app_test_export_run AND PNG_FOUND)
  target_link_libraries(viewer_app_test_export_run PRIVATE PNG::PNG)
endif()
