# The plot tests read plot streams back with the test-side stream reader, and pictures with
# libpng.
find_package(PNG QUIET)
foreach(t viewer_app_test_plot_stream viewer_app_test_plot_settings viewer_app_test_plot_run)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/stream_dump.cpp)
    add_dependencies(${t} snaverk brumlet yarvold)
    if(PNG_FOUND)
      target_link_libraries(${t} PRIVATE PNG::PNG)
    endif()
  endif()
endforeach()
