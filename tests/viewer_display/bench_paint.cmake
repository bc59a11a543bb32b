# The paint benchmark: a large generated job painted into a 1920 x 1080 view.
if(TARGET benchmark::benchmark AND TARGET viewer_display)
  add_executable(bench_paint ${CMAKE_CURRENT_LIST_DIR}/bench_paint.cpp)
  target_link_libraries(bench_paint PRIVATE benchmark::benchmark viewer_display viewer_data common platform)
  target_include_directories(bench_paint PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(bench_paint PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
endif()
