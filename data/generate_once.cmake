# Runs a data generator only when one of its output files is missing:
#   cmake -DOUTPUTS=<file>[,<file>...] -P generate_once.cmake -- <generator> <arguments>...
# The outputs lie in a cache folder named by the key of everything the generator reads, so
# an output that exists was made by this very generator from these very inputs: a fresh
# build tree (which knows no earlier run) and a generator just linked again reuse it. The
# generators write each file under a temporary name and rename it whole, so an interrupted
# run leaves no file behind that would pass for its output.
string(REPLACE "," ";" _outputs "${OUTPUTS}")
set(_missing FALSE)
foreach(f ${_outputs})
  if(NOT EXISTS "${f}")
    set(_missing TRUE)
  endif()
endforeach()
if(NOT _missing)
  return()
endif()
set(_command "")
set(_after FALSE)
math(EXPR _last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${_last})
  if(_after)
    list(APPEND _command "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(_after TRUE)
  endif()
endforeach()
if(NOT _command)
  message(FATAL_ERROR "generate_once.cmake: no generator command after --")
endif()
execute_process(COMMAND ${_command} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "generate_once.cmake: ${_command} failed (${_rc})")
endif()
foreach(f ${_outputs})
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "generate_once.cmake: ${_command} did not write ${f}")
  endif()
endforeach()
