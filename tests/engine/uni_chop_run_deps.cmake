# The chopping runs read the KDV file back with the record dumper and need the engine.
if(TARGET engine_test_uni_chop_run)
  target_sources(engine_test_uni_chop_run PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/stream_dump.cpp)
endif()
velto_test_depends(engine_test_uni_chop_run dravik mirrolt)
