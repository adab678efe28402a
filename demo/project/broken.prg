; Compiling a project that lists this source shows the error marking:
; the stand-in compiler fails at the line below.
      play "oops"
#!error Unknown statement "playy"
