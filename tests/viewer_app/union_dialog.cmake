# The union dialog's tests run the viewer of the program directory; the screenshot test shows
# it on a private X server.
velto_test_depends(viewer_app_test_union_dialog velto)
