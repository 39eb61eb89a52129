## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% s = score_pitch_frames (f0, t, N)  Scores a pitch track against the MIDI
% notes it was rendered from, as ../shared/tools/score_frames.py does: a
% frame whose centre T lies in a note (onset <= T < offset; of several, the
% latest-starting one) is a note frame, its truth that note's key; F0 is in
% Hz, NaN or 0 where unvoiced. N holds the rows of midi_notes (onset,
% offset, ..., key in column 4), its times already on the audio's clock.
% s is a struct of counts: voiced (note frames with a pitch), hit (of them
% within 50 cents), octave (of them a whole number of octaves off, within
% 50 cents), notes (note frames), rest (other frames), false (rest frames
% with a pitch). The shares follow from them; counts add up over
% renderings. Shared by the melody test and bench/pitch_track_bench.m.
function s = score_pitch_frames (f0, t, N)
  f0 = f0(:)';
  t = t(:)';
  on = N(:,1);
  off = N(:,2);
  key = N(:,4);
  ## The latest-starting note sounding at each centre.
  [on, k] = sort (on);
  off = off(k);
  key = key(k);
  truth = NaN (size (t));
  for i = 1:numel (on)
    truth(t >= on(i) & t < off(i)) = key(i);
  endfor
  voiced = isfinite (f0) & f0 > 0;
  note = ! isnan (truth);
  c = 1200 * log2 (f0(note & voiced) / 440) - 100 * (truth(note & voiced) - 69);
  o = round (c / 1200);
  s.notes = nnz (note);
  s.rest = nnz (! note);
  s.voiced = nnz (note & voiced);
  s.hit = nnz (abs (c) <= 50);
  s.octave = nnz (o != 0 & abs (c - 1200 * o) <= 50);
  s.false = nnz (! note & voiced);
endfunction
