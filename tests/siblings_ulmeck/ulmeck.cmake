# The ulmeck tests write their inputs with its own GDSII writer, run the program and measure
# the result with Clipper.
if(TARGET ulmeck)
  find_library(ULMECK_TEST_CLIPPER_LIB NAMES polyclipping)
  find_path(ULMECK_TEST_CLIPPER_INC clipper.hpp PATH_SUFFIXES polyclipping)
  target_link_libraries(siblings_ulmeck_test_ulmeck PRIVATE ulmeck_gds ${ULMECK_TEST_CLIPPER_LIB})
  target_include_directories(siblings_ulmeck_test_ulmeck PRIVATE ${ULMECK_TEST_CLIPPER_INC})
  velto_test_depends(siblings_ulmeck_test_ulmeck ulmeck)
endif()
if(TARGET siblings_ulmeck_test_union_stand_ins)
  target_link_libraries(siblings_ulmeck_test_union_stand_ins PRIVATE ulmeck_gds ${CMAKE_DL_LIBS})
  velto_test_depends(siblings_ulmeck_test_union_stand_ins skervid pewlish hobrent trevask)
endif()
