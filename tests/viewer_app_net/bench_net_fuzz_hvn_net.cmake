# The net-label link: its benchmark, and a fuzz target of the message parsing.
if(TARGET benchmark::benchmark AND TARGET viewer_app)
  add_executable(bench_net ${CMAKE_CURRENT_LIST_DIR}/bench_net.cpp)
  target_link_libraries(bench_net PRIVATE benchmark::benchmark viewer_app viewer_display viewer_data common platform)
  target_include_directories(bench_net PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(bench_net PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
endif()

# Optional fuzz target of the message parsing: only a clang build has libFuzzer.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_hvn_net ${CMAKE_CURRENT_LIST_DIR}/fuzz_hvn_net.cpp
    ${PROJECT_SOURCE_DIR}/viewer/app/net/hvn_net.cpp)
  target_compile_options(fuzz_hvn_net PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_hvn_net PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_hvn_net PRIVATE platform)
endif()
