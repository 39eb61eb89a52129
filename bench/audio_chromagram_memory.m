## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## audio_chromagram_memory  Peak memory and time of audio_chromagram on long
## signals: for each length in MINUTES (default [5 20 60]) of music-like
## audio at 44100 Hz (bench/audio_chromagram_bench.m's chords, repeated;
## KIND "noise" for white noise instead, whose offset is chance and is
## settled late, the costliest case for the blocks),
## and for each folder of FUNDIRS that holds an audio_chromagram.m (default
## the repository's mex/functions; pass a copy of an older one to compare),
## a fresh octave-cli makes the signal, calls the function once on four
## seconds (code and FFTW plans loaded), resets its peak resident size and
## calls [C, offset, t, confidence] = audio_chromagram (x, SR) once.  Prints
## the peak resident memory beyond what was resident before the call (the
## signal included there), the size of the results, and the time.  A figure
## for people, not a test.  Peak resident size is reset through
## /proc/self/clear_refs: Linux only.  From the repository, modules built:
##   octave-cli --eval "addpath('bench'); audio_chromagram_memory('build/plain/mex/oct')"
##   octave-cli --eval "addpath('bench'); audio_chromagram_memory('build/plain/mex/oct', [5 60], {'mex/functions', 'old'})"
## the second with a copy of an older mex/functions in the folder old.
function audio_chromagram_memory (moddir, minutes, fundirs, kind)
  here = fileparts (mfilename ("fullpath"));
  if (nargin < 2 || isempty (minutes))
    minutes = [5 20 60];
  endif
  if (nargin < 3 || isempty (fundirs))
    fundirs = {fullfile(here, "..", "mex", "functions")};
  endif
  if (nargin < 4)
    kind = "music";
  endif
  if (ischar (minutes))               # one measurement, in its own process
    one_measurement (moddir, str2double (minutes), fundirs, kind);
    return;
  endif
  moddir = make_absolute_filename (moddir);
  fundirs = cellfun (@make_absolute_filename, cellstr (fundirs), "uniformoutput", false);
  for m = minutes
    for d = 1:numel (fundirs)
      cmd = sprintf ("octave-cli --no-gui --norc --quiet --eval \"addpath('%s'); audio_chromagram_memory('%s', '%g', '%s', '%s')\"",
                     here, moddir, m, fundirs{d}, kind);
      [st, out] = system (cmd);
      v = regexp (out, "peak=(\\d+) results=(\\d+) seconds=([\\d.]+) frames=(\\d+)", "tokens", "once");
      if (st != 0 || isempty (v))
        printf ("%g min, %s: failed (status %d)\n%s\n", m, fundirs{d}, st, out);
        continue;
      endif
      v = str2double (v);
      printf ("%3g min of %s at 44100 Hz (%d frames), %s: peak %.0f MB beyond the baseline (results %.1f MB), %.2f s\n",
              m, kind, v(4), fundirs{d}, v(1) / 2^20, v(2) / 2^20, v(3));
    endfor
  endfor
endfunction

function one_measurement (moddir, minutes, fundir, kind)
  addpath (moddir);
  addpath (fundir);
  SR = 44100;
  if (strcmp (kind, "noise"))
    randn ("seed", 1);
    x = 0.1 * randn (round (minutes * 60) * SR, 1);
  else
    x = music (round (minutes * 60), SR);
  endif
  [~, ~, ~, ~] = audio_chromagram (x(1:4 * SR), SR);
  fid = fopen ("/proc/self/clear_refs", "w");
  fputs (fid, "5"); fclose (fid);
  before = status_kb ("VmRSS");
  tic;
  [C, offset, t, confidence] = audio_chromagram (x, SR);
  s = toc;
  peak = (status_kb ("VmHWM") - before) * 1024;
  results = 8 * (numel (C) + numel (t) + 2);
  printf ("peak=%d results=%d seconds=%.3f frames=%d\n", peak, results, s, columns (C));
endfunction

## bench/audio_chromagram_bench.m's chords (four decaying harmonics per
## note, one chord every half second, over a little noise), made piece by
## piece: a long signal's temporaries would count in the baseline.
function x = music (seconds, SR)
  n = seconds * SR;
  randn ("seed", 1);
  x = 0.001 * randn (n, 1);
  keys = [60 64 67; 65 69 72; 55 59 62; 57 60 64];
  t = (0:SR/2-1)' / SR;
  chord = zeros (SR / 2, 4);
  for k = 1:4
    for key = keys(k,:)
      f0 = 440 * 2 ^ ((key - 69) / 12);
      for h = 1:4
        chord(:,k) += 0.2 / h * sin (2 * pi * h * f0 * t) .* exp (-3 * t);
      endfor
    endfor
  endfor
  for c = 0:2 * seconds - 1
    seg = c * SR / 2 + (1:SR/2);
    x(seg) += chord(:, mod (c, 4) + 1);
  endfor
endfunction

function kb = status_kb (field)
  txt = fileread ("/proc/self/status");
  kb = sscanf (regexp (txt, [field ":\\s*\\d+"], "match", "once")(numel (field) + 2:end), "%d");
endfunction
