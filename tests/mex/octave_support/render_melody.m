## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% [x, SR, N] = render_melody (file, ch, program, tools)  One channel of a
% MIDI file rendered by timidity as mono audio at 22050 Hz, with General
% MIDI program PROGRAM: the channel is cut out of the text (mididis | awk |
% midiasm), every program change of it set to PROGRAM and one added at the
% start. N is midi_notes of the cut file with its times on the audio's
% clock (timidity drops the leading silence: the first onset is time 0).
% TOOLS is a struct with fields mididis, midiasm, timidity, config. Shared
% by the melody test and bench/pitch_track_bench.m.
function [x, SR, N] = render_melody (file, ch, program, tools)
  mid = [tempname() ".mid"];
  wav = [tempname() ".wav"];
  awk = sprintf ("awk '/^MTrk/ && !done { print; print \"0 PrCh ch=%d p=%d\"; done = 1; next } !/ ch=/ || / ch=%d /'",
                 ch, program, ch);
  cmd = sprintf ("'%s' '%s' | %s | sed 's/PrCh ch=%d p=[0-9]*/PrCh ch=%d p=%d/' | '%s' > '%s'",
                 tools.mididis, file, awk, ch, ch, program, tools.midiasm, mid);
  [st, out] = system (cmd);
  if (st != 0)
    error ("render_melody: cannot cut channel %d out of %s: %s", ch, file, out);
  endif
  N = midi_notes (mid);
  N(:,1:2) -= N(1,1);
  [st, out] = system (sprintf ('"%s" -c "%s" --reverb=d --chorus=d -Ow -s 22050 --output-mono -o "%s" "%s" 2>&1', ...
                               tools.timidity, tools.config, wav, mid));
  unlink (mid);
  if (st != 0 || ! exist (wav, "file"))
    error ("render_melody: timidity could not render %s: %s", file, out);
  endif
  [x, SR] = audioread (wav);
  unlink (wav);
endfunction
