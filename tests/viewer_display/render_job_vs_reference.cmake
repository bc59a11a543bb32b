# The headless render driver (a job painted into a PNG) and the comparison of its pictures
# with the outside reference renderer.
if(TARGET viewer_display)
  add_executable(render_job ${CMAKE_CURRENT_LIST_DIR}/render_job_main.cpp)
  target_include_directories(render_job PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/../viewer_data)
  target_link_libraries(render_job PRIVATE viewer_display viewer_data common platform)
  set_target_properties(render_job PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(TARGET viewer_display_test_render_vs_reference)
    add_dependencies(viewer_display_test_render_vs_reference render_job zentrap)
    target_compile_definitions(viewer_display_test_render_vs_reference PRIVATE
      RENDER_JOB_PATH="$<TARGET_FILE:render_job>"
      RENDER_COMPARE_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/render_compare.py")
  endif()
endif()
