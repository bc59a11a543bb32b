# The union runs start the whole chain from the program directory.
velto_test_depends(viewer_app_test_union_run velto dravik zentrap ulmeck skervid pewlish haskirt trevask trolvane
  hobrent pellix
  plovenk mirrolt molvek vantrix)
find_package(PNG QUIET)
if(TARGET viewer_app_test_union_run AND PNG_FOUND)
  target_link_libraries(viewer_app_test_union_run PRIVATE PNG::PNG)
endif()
