# The vantrix tests link the library and check its pieces against Clipper directly.
if(TARGET vantrix)
  find_library(VANTRIX_TEST_CLIPPER_LIB NAMES polyclipping)
  find_path(VANTRIX_TEST_CLIPPER_INC clipper.hpp PATH_SUFFIXES polyclipping)
  target_link_libraries(siblings_vantrix_test_vantrix PRIVATE vantrix ${VANTRIX_TEST_CLIPPER_LIB})
  target_include_directories(siblings_vantrix_test_vantrix PRIVATE ${VANTRIX_TEST_CLIPPER_INC})
endif()
