# decompress_font.cmake: cmake -DIN=FONT.psf[.gz] -DOUT=FONT.psf -P decompress_font.cmake
# Console fonts ship gzip-compressed; the converter reads the plain PSF file.
if(IN MATCHES "\\.gz$")
  execute_process(COMMAND gzip -dc "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    file(REMOVE "${OUT}")
    message(FATAL_ERROR "cannot decompress the console font ${IN}")
  endif()
else()
  file(COPY_FILE "${IN}" "${OUT}")
endif()
