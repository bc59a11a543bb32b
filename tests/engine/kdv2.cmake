# The KDV memory-output and record tests read their output back with the record dumper.
foreach(t engine_test_kdv_memory engine_test_kdv_records)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/stream_dump.cpp)
  endif()
endforeach()
