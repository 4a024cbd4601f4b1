# check_tail_calls.cmake: cmake -DWASM_DIS=wasm-dis -DMODULE=korvalt.wasm -P check_tail_calls.cmake
# The processor's threaded runner jumps from instruction to instruction by tail calls. Should a
# compiler or optimiser make them ordinary calls again, every instruction of a run would leave
# a stack frame behind; the build fails instead of shipping that.
execute_process(COMMAND "${WASM_DIS}" "${MODULE}" OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot disassemble ${MODULE} with ${WASM_DIS}")
endif()
string(FIND "${text}" "return_call_indirect" at)
if(at EQUAL -1)
  file(REMOVE "${MODULE}")
  message(FATAL_ERROR "${MODULE} has no tail calls (return_call_indirect): the processor's "
                      "chain would be nested calls. Compile and link with -mtail-call.")
endif()
