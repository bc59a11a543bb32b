# Benchmark of the buffered file stream.
if(TARGET benchmark::benchmark)
  add_executable(bench_filestream ${CMAKE_CURRENT_LIST_DIR}/bench_filestream.cpp)
  target_link_libraries(bench_filestream PRIVATE benchmark::benchmark common platform)
  set_target_properties(bench_filestream PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
endif()
