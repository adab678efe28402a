; The caller's choices.
menu: play "choose"
      getkey k
      if k = 1 then play "hours"
      if k = 2 then record "message"
      return
