# The Open road and the gateways run the real sibling programs and libraries of the program
# directory: build them first. A second import library that lacks its Gerber export lives in
# its own directory, so that a test can point the program directory there.
foreach(t open_gerber import_gateway layer_dialog)
  velto_test_depends(viewer_data_test_${t} plovenk molvek zentrap)
endforeach()

if(TARGET viewer_data_test_import_gateway)
  add_library(plovenk_partial SHARED ${CMAKE_CURRENT_LIST_DIR}/plovenk_partial.cpp)
  set_target_properties(plovenk_partial PROPERTIES PREFIX "" OUTPUT_NAME plovenk
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/plovenk_partial)
  add_dependencies(viewer_data_test_import_gateway plovenk_partial)
  target_compile_definitions(viewer_data_test_import_gateway PRIVATE
    PLOVENK_PARTIAL_DIR="${CMAKE_BINARY_DIR}/tests/plovenk_partial")
endif()
