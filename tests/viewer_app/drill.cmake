# The report viewer of the report and drill tests is the process tests' child program; the
# drill tests start the drill sorter's stand-in.
foreach(t viewer_app_test_report viewer_app_test_drill viewer_app_test_drill_run)
  if(TARGET ${t})
    add_dependencies(${t} velto_test_child kiltren)
  endif()
endforeach()

# The gerbv comparison reads the PNG pictures with libpng.
find_package(PNG QUIET)
if(TARGET viewer_app_test_drill_gerbv AND PNG_FOUND)
  target_link_libraries(viewer_app_test_drill_gerbv PRIVATE PNG::PNG)
endif()

