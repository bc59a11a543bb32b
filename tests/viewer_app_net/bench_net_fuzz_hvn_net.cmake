# The net-label link: its benchmark.
if(TARGET benchmark::benchmark AND TARGET viewer_app)
  add_executable(bench_net ${CMAKE_CURRENT_LIST_DIR}/bench_net.cpp)
  target_link_libraries(bench_net PRIVATE benchmark::benchmark viewer_app viewer_display viewer_data common platform)
  target_include_directories(bench_net PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(bench_net PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
endif()
