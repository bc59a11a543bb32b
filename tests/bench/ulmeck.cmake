# The union program on a generated layer of flashes and traces.
if(TARGET benchmark::benchmark AND TARGET ulmeck)
  add_executable(bench_ulmeck ${CMAKE_CURRENT_LIST_DIR}/bench_ulmeck.cpp)
  target_link_libraries(bench_ulmeck PRIVATE benchmark::benchmark ulmeck_gds)
  target_include_directories(bench_ulmeck PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(bench_ulmeck PRIVATE VELTO_BENCH_BIN_DIR="${VELTO_BIN_DIR}")
  set_target_properties(bench_ulmeck PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
  velto_test_depends(bench_ulmeck ulmeck)
endif()
