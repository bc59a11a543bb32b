# The union dialog's tests run the viewer of the program directory; the screenshot test shows
# it on a private X server, the end-to-end run starts the whole chain from the program directory.
velto_test_depends(viewer_app_test_union_dialog velto)
velto_test_depends(viewer_app_test_union_dialog_run velto dravik zentrap ulmeck skervid pewlish haskirt trevask
  trolvane hobrent)
