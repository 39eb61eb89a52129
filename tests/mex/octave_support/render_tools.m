## SPDX-License-Identifier: MIT
## [DIR, TOOLS] = render_tools ()  The corpus folder and the programs the
## rendering tests use, from the environment: MIDI_CORPUS_DIR, and MIDIDIS,
## MIDIASM, TIMIDITY, TIMIDITY_CONFIG as render_melody takes them (TOOLS).
## TOOLS is empty, and the caller's test has nothing to render, when the
## folder or timidity is missing; that is said.
function [dir, tools] = render_tools ()
  dir = getenv ("MIDI_CORPUS_DIR");
  tools = struct ("mididis", getenv ("MIDIDIS"), "midiasm", getenv ("MIDIASM"),
                  "timidity", getenv ("TIMIDITY"), "config", getenv ("TIMIDITY_CONFIG"));
  if (isempty (dir) || ! isfolder (dir) || isempty (tools.timidity) || isempty (tools.config))
    printf ("no corpus folder or no timidity: nothing rendered\n");
    tools = [];
  endif
endfunction
