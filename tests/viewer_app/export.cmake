# The Standard export joins its samples through molvek of the program directory.
velto_test_depends(viewer_app_test_export_run velto molvek plovenk)
# The gerbv comparison reads the PNG pictures with libpng.
find_package(PNG QUIET)
if(TARGET viewer_app_test_export_run AND PNG_FOUND)
  target_link_libraries(viewer_app_test_export_run PRIVATE PNG::PNG)
endif()
# The samples' scan runs zentrap of the program directory.
velto_test_depends(viewer_app_test_export_samples zentrap)

# The export benchmark: the rewrite of a large generated layer.
if(TARGET benchmark::benchmark AND TARGET viewer_app)
  add_executable(bench_export ${CMAKE_CURRENT_LIST_DIR}/bench_export.cpp)
  target_link_libraries(bench_export PRIVATE benchmark::benchmark viewer_app viewer_display viewer_data common platform)
  set_target_properties(bench_export PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
endif()
# The exporter modes run the engine and the exporter's stand-ins of the program directory;
# gerbv's pictures are read with libpng.
velto_test_depends(viewer_app_test_export_link velto dravik mirrolt pindarve tarnquil ulmeck trolvane hobrent)
if(TARGET viewer_app_test_export_link AND PNG_FOUND)
  target_link_libraries(viewer_app_test_export_link PRIVATE PNG::PNG)
endif()
