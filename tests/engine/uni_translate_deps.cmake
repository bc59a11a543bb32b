# The translation tests run the engine and its GDSII writer and read the KDV file back with
# the test-side record dumper.
if(TARGET engine_test_uni_translate)
  target_sources(engine_test_uni_translate PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/stream_dump.cpp)
endif()
velto_test_depends(engine_test_uni_translate dravik mirrolt)
