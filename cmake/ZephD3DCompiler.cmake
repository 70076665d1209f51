# The full HLSL compiler for Wine (scripts/fetch_d3dcompiler.sh): fetched once
# per build folder at configure time and copied beside the programs, which
# compile their shaders at run time. Configuring fails when it cannot be had.
set(ZEPH_D3DCOMPILER_DIR ${CMAKE_BINARY_DIR}/d3dcompiler)
execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fetch_d3dcompiler.sh ${ZEPH_D3DCOMPILER_DIR}
                RESULT_VARIABLE zeph_d3dc_result)
if(NOT zeph_d3dc_result EQUAL 0)
  message(FATAL_ERROR "could not set up the HLSL compiler (scripts/fetch_d3dcompiler.sh failed)")
endif()
file(COPY ${ZEPH_D3DCOMPILER_DIR}/d3dcompiler_47.dll ${ZEPH_D3DCOMPILER_DIR}/w10d3d.dll
     DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
