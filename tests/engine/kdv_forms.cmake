# The KDV writer's element forms are read back with the test-side record dumper.
if(TARGET engine_test_kdv_element_forms)
  target_sources(engine_test_kdv_element_forms PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/stream_dump.cpp)
endif()
