# The dialog tests run the film writers and the scanner of the program directory, and the
# program's own runs start pellix there; the picked-job runs write films through the film
# libraries: build them first.
foreach(t filmmerge_test_flm_dialogs filmmerge_test_flm_dialogs_layers filmmerge_test_flm_dialogs_program
          filmmerge_test_flm_dialogs_x11 filmmerge_test_flm_dialogs_picked_job)
  velto_test_depends(${t} pellix zentrap molvek quandrel brisnet)
endforeach()
