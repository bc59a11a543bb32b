# The layout stream tests share the test-side stream reader.
foreach(t common_test_stream_writer common_test_stream_interop)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/stream_dump.cpp)
  endif()
endforeach()

if(TARGET benchmark::benchmark)
  add_executable(bench_stream_writer ${CMAKE_CURRENT_LIST_DIR}/bench_stream_writer.cpp)
  target_link_libraries(bench_stream_writer PRIVATE benchmark::benchmark common platform)
  set_target_properties(bench_stream_writer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
endif()
