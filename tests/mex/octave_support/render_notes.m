## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% [x, SR] = render_notes (notes, bend)  Renders notes with timidity as mono
% audio at 22050 Hz (acoustic grand piano, no reverb or chorus): notes are
% rows of [start_s, duration_s, key, velocity], or [..., volume] with the
% channel volume (controller 7) set as each note starts; bend is a pitch
% bend in semitones applied to the whole piece. Environment: TIMIDITY (the
% renderer, default "timidity"), TIMIDITY_CONFIG (its configuration file,
% default timidity's own). Shared by the rendered-music test and the mask
% benchmark.
function [x, SR] = render_notes (notes, bend)
  timidity = getenv ("TIMIDITY");
  if (isempty (timidity))
    timidity = "timidity";
  endif
  mid = [tempname() ".mid"];
  wav = [tempname() ".wav"];
  write_midi (mid, notes, 0, bend);
  config = getenv ("TIMIDITY_CONFIG");
  if (! isempty (config))
    timidity = sprintf ('"%s" -c "%s"', timidity, config);
  else
    timidity = sprintf ('"%s"', timidity);
  endif
  [st, out] = system (sprintf ('%s --reverb=d --chorus=d -Ow -s 22050 --output-mono -o "%s" "%s"', ...
                               timidity, wav, mid));
  unlink (mid);
  if (st != 0 || ! exist (wav, "file"))
    error ("timidity could not render the notes: %s", out);
  endif
  [x, SR] = audioread (wav);
  unlink (wav);
end

function write_midi (file, notes, program, bend)
  ## The bend range is the default 2 semitones; 960 ticks per second.
  tps = 960;
  ev = zeros (0, 5);
  for i = 1:rows (notes)
    if (columns (notes) > 4)
      ev(end+1,:) = [round(notes(i,1) * tps), 1, 176, 7, notes(i,5)];
    endif
    ev(end+1,:) = [round(notes(i,1) * tps), 2, 144, notes(i,3), notes(i,4)];
    ev(end+1,:) = [round((notes(i,1) + notes(i,2)) * tps), 0, 128, notes(i,3), 0];
  endfor
  ev = sortrows (ev, [1 2]);
  b = round (8192 + 8192 * bend / 2);
  trk = [0, 255, 81, 3, 7, 161, 32, 0, 192, program, 0, 224, bitand(b, 127), bitshift(b, -7)];
  t = 0;
  for i = 1:rows (ev)
    trk = [trk, vlq(ev(i,1) - t), ev(i,3:5)];
    t = ev(i,1);
  endfor
  trk = [trk, vlq(tps / 2), 255, 47, 0];
  n = numel (trk);
  bytes = [double("MThd"), 0, 0, 0, 6, 0, 0, 0, 1, 1, 224, double("MTrk"), ...
           bitand(bitshift(n, [-24 -16 -8 0]), 255), trk];
  fid = fopen (file, "wb");
  fwrite (fid, bytes, "uint8");
  fclose (fid);
end

function v = vlq (n)
  v = bitand (n, 127);
  n = bitshift (n, -7);
  while (n > 0)
    v = [bitor(bitand(n, 127), 128), v];
    n = bitshift (n, -7);
  endwhile
end
