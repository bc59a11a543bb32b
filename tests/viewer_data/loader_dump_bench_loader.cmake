# The loader tests use the test-side library walker and dump; the golden test runs the
# headless loader driver, which prints the libraries a job's load writes.
if(TARGET viewer_data_test_loader)
  target_sources(viewer_data_test_loader PRIVATE ${CMAKE_CURRENT_LIST_DIR}/layout_dump.cpp)
endif()

if(TARGET viewer_data)
  add_executable(loader_dump ${CMAKE_CURRENT_LIST_DIR}/loader_dump_main.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/layout_dump.cpp)
  target_include_directories(loader_dump PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(loader_dump PRIVATE viewer_data common platform)
  set_target_properties(loader_dump PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(TARGET viewer_data_test_loader_golden)
    add_dependencies(viewer_data_test_loader_golden loader_dump)
    target_compile_definitions(viewer_data_test_loader_golden PRIVATE
      LOADER_DUMP_PATH="$<TARGET_FILE:loader_dump>")
  endif()
endif()

if(TARGET benchmark::benchmark AND TARGET viewer_data)
  add_executable(bench_loader ${CMAKE_CURRENT_LIST_DIR}/bench_loader.cpp)
  target_link_libraries(bench_loader PRIVATE benchmark::benchmark viewer_data common platform)
  set_target_properties(bench_loader PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELTO_BIN_DIR})
endif()
