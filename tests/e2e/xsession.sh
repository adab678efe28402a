# Sourced by the end-to-end scripts: an X server of their own and, where a
# run needs one, a window manager, as a person's desktop has.

# Starts Xvfb on a free display and exports DISPLAY; `xvfb` holds its pid.
# -noreset: a server that resets when its last client leaves refuses the
# connections that come in meanwhile (a program started right after
# another has gone).
start_xvfb() {
  local fd number
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  read -r -t 30 -u "$fd" number || { echo "Xvfb did not start"; return 1; }
  exec {fd}<&-
  export DISPLAY=:$number
}

# Starts openbox; `wm` holds its pid. It has started once it announces
# itself on the root window: activating a window before that fails.
start_window_manager() {
  openbox >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.1
  done
  echo "the window manager did not start"
  return 1
}
