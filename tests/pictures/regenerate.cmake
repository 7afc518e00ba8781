# Runs the drawing program into OUT and compares each file with the committed one in PICTURES.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${TOOL} ${OUT}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "draw-pictures failed: ${rc}")
endif()
foreach(name form1 form2 form3 form4 logo)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name}.jpg
                          ${PICTURES}/${name}.jpg
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${name}.jpg drawn again differs from the committed file")
  endif()
endforeach()
