# Gerber reader: the test-only dump compiled into the reader's tests, and the benchmark.
foreach(t common_test_gerber_golden common_test_gerber_reader common_test_gerber_corpus
          common_test_gerber_robust)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gerber_dump.cpp)
  endif()
endforeach()

if(TARGET benchmark::benchmark)
  add_executable(bench_gerber_reader ${CMAKE_CURRENT_LIST_DIR}/bench_gerber_reader.cpp)
  target_link_libraries(bench_gerber_reader PRIVATE benchmark::benchmark common platform)
  set_target_properties(bench_gerber_reader PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
endif()
