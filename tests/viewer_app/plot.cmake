# The plot tests read plot streams back with the test-side stream reader, and pictures with
# libpng.
find_package(PNG QUIET)
foreach(t viewer_app_test_plot_stream viewer_app_test_plot_settings viewer_app_test_plot_run)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/stream_dump.cpp)
    add_dependencies(${t} snaverk brumlet yarvold)
    if(PNG_FOUND)
      target_link_libraries(${t} PRIVATE PNG::PNG)
    endif()
  endif()
endforeach()

# The headless plot driver and the comparison of its pictures with the outside reference
# viewer's.
if(TARGET viewer_app)
  add_executable(plot_job ${CMAKE_CURRENT_LIST_DIR}/plot_job_main.cpp)
  target_include_directories(plot_job PRIVATE ${CMAKE_SOURCE_DIR}/tests/viewer_display ${CMAKE_SOURCE_DIR}/tests/viewer_data)
  target_link_libraries(plot_job PRIVATE viewer_app viewer_display viewer_data common brumlet platform)
  set_target_properties(plot_job PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(TARGET viewer_app_test_plot_vs_reference)
    add_dependencies(viewer_app_test_plot_vs_reference plot_job zentrap)
    target_compile_definitions(viewer_app_test_plot_vs_reference PRIVATE
      PLOT_JOB_PATH="$<TARGET_FILE:plot_job>"
      PLOT_COMPARE_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/plot_compare.py")
  endif()
endif()

# The plot benchmark: the stream of a large generated job.
if(TARGET benchmark::benchmark AND TARGET viewer_app)
  add_executable(bench_plot ${CMAKE_CURRENT_LIST_DIR}/bench_plot.cpp)
  target_link_libraries(bench_plot PRIVATE benchmark::benchmark viewer_app viewer_display viewer_data common platform)
  set_target_properties(bench_plot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
endif()
