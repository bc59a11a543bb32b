# The launch tests start the recorder and the film merge tool of the program directory.
velto_test_depends(viewer_app_test_tool_launch velto wexholm pellix zentrap)
