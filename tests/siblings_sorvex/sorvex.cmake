# sorvex runs from the program directory.
velto_test_depends(siblings_sorvex_test_sorvex sorvex)

# Throughput of sorvex on a corpus board extracted whole.
if(TARGET benchmark::benchmark)
  add_executable(bench_sorvex ${CMAKE_CURRENT_LIST_DIR}/bench_sorvex.cpp)
  target_link_libraries(bench_sorvex PRIVATE benchmark::benchmark common platform)
  set_target_properties(bench_sorvex PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
  velto_test_depends(bench_sorvex sorvex zentrap vantrix)
endif()

if(TARGET siblings_sorvex_test_dxf_writer)
  target_link_libraries(siblings_sorvex_test_dxf_writer PRIVATE dxfout)
endif()
