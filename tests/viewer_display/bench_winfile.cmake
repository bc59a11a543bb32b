# The polygon-window file benchmark: a million vertices read and written.
if(TARGET benchmark::benchmark AND TARGET viewer_display)
  add_executable(bench_winfile ${CMAKE_CURRENT_LIST_DIR}/bench_winfile.cpp)
  target_link_libraries(bench_winfile PRIVATE benchmark::benchmark viewer_display viewer_data common platform)
  target_include_directories(bench_winfile PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(bench_winfile PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
endif()
