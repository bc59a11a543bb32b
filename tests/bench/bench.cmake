# The opening benchmarks over the generated large layer (tests/bench/big_layer.h): the
# scanner alone, and the whole road from the command line to the first paint against gerbv.
if(TARGET benchmark::benchmark)
  add_executable(bench_zentrap ${CMAKE_CURRENT_LIST_DIR}/bench_zentrap.cpp
                 ${PROJECT_SOURCE_DIR}/siblings/zentrap/zentrap_scan.cpp)
  target_link_libraries(bench_zentrap PRIVATE common platform benchmark::benchmark)
  target_include_directories(bench_zentrap PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(bench_zentrap PRIVATE VELTO_BENCH_BIN_DIR="${VELTO_BIN_DIR}")
  set_target_properties(bench_zentrap PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
  velto_test_depends(bench_zentrap zentrap)

  add_executable(bench_open ${CMAKE_CURRENT_LIST_DIR}/bench_open.cpp)
  target_link_libraries(bench_open PRIVATE benchmark::benchmark)
  target_include_directories(bench_open PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(bench_open PRIVATE VELTO_BENCH_BIN_DIR="${VELTO_BIN_DIR}"
                             VELTO_BENCH_CORPUS_DIR="${VELTO_CORPUS_DIR}")
  set_target_properties(bench_open PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
  velto_test_depends(bench_open velto zentrap)
endif()
