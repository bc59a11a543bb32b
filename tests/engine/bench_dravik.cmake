# Throughput of the engine program on a generated 50 MB job.
if(TARGET benchmark::benchmark AND TARGET engine_lib)
  add_executable(bench_dravik ${CMAKE_CURRENT_LIST_DIR}/bench_dravik.cpp)
  target_link_libraries(bench_dravik PRIVATE benchmark::benchmark common platform)
  set_target_properties(bench_dravik PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
  velto_test_depends(bench_dravik dravik mirrolt)
endif()
