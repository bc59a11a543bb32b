# The aperture editor's run reads the engine's KDV library with the tests' own stream reader.
if(TARGET viewer_app_test_aperture_editor_run)
  target_sources(viewer_app_test_aperture_editor_run PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/stream_dump.cpp)
endif()
