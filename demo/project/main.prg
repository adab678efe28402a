; Tesmo demo: the answering machine's entry point.
; Lay out the messages, then hand over to the menu.
      play "welcome"
      call menu
      hangup
