# The bounds table runs the engine program (and its GDSII writer) from the program directory
# and reads the stream back with the test-side record reader.
if(TARGET engine_test_dravik_bounds)
  target_sources(engine_test_dravik_bounds PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/stream_dump.cpp)
endif()
velto_test_depends(engine_test_dravik_bounds dravik mirrolt)
