# Drawing layer: the PNG read-back test (needs libpng itself) and the benchmark bench_gdi.
find_package(PNG QUIET)
if(PNG_FOUND)
  velto_add_test(platform_gdi_png SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdi_png_check.cpp LIBS PNG::PNG)
endif()

if(TARGET benchmark::benchmark)
  add_executable(bench_gdi ${CMAKE_CURRENT_LIST_DIR}/bench_gdi.cpp)
  target_link_libraries(bench_gdi PRIVATE benchmark::benchmark platform)
  set_target_properties(bench_gdi PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
endif()
