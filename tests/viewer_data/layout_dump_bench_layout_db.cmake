# The layout database tests share the test-side library walker and dump.
if(TARGET viewer_data_test_layout_db)
  target_sources(viewer_data_test_layout_db PRIVATE ${CMAKE_CURRENT_LIST_DIR}/layout_dump.cpp)
endif()

if(TARGET benchmark::benchmark AND TARGET viewer_data)
  add_executable(bench_layout_db ${CMAKE_CURRENT_LIST_DIR}/bench_layout_db.cpp)
  target_link_libraries(bench_layout_db PRIVATE benchmark::benchmark viewer_data common platform)
  set_target_properties(bench_layout_db PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
endif()
