# The import test starts the scanner, the writer tests load the film libraries, all from the
# program directory: build them first.
foreach(t filmmerge_test_flm_scan filmmerge_test_flm_writers)
  velto_test_depends(${t} zentrap molvek quandrel brisnet)
endforeach()
