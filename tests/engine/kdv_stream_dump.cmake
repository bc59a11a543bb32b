# The KDV writer, reader, memory-output, record and element-form tests read their output
# back with the test-side record dumper.
foreach(t engine_test_kdv_writer engine_test_kdv_reader engine_test_kdv_memory engine_test_kdv_records
          engine_test_kdv_element_forms)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/stream_dump.cpp)
  endif()
endforeach()
