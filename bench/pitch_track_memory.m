## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## pitch_track_memory  Peak memory and time of pitch_track on long signals:
## for each length in MINUTES (default [5 20]) of a melody at 22050 Hz
## (three harmonics, a new note every half second, over a little noise) and
## for each folder of FUNDIRS that holds a pitch_track.m (default the
## repository's mex/functions; pass a copy of an older one to compare), a
## fresh octave-cli makes the signal, calls the function once on four
## seconds (code and FFTW plans loaded), resets its peak resident size and
## calls [f0, t, score] = pitch_track (x, SR) once.  Prints the peak
## resident memory beyond what was resident before the call (the signal
## included there), the size of the results, and the time.  A figure for
## people, not a test.  Linux only (/proc/self/clear_refs).  From the
## repository, modules built:
##   octave-cli --eval "addpath('bench'); pitch_track_memory('build/plain/mex/oct')"
##   octave-cli --eval "addpath('bench'); pitch_track_memory('build/plain/mex/oct', [5 20], {'mex/functions', 'old'})"
## the second with a copy of an older mex/functions in the folder old.
function pitch_track_memory (moddir, minutes, fundirs)
  here = fileparts (mfilename ("fullpath"));
  if (nargin < 2 || isempty (minutes))
    minutes = [5 20];
  endif
  if (nargin < 3 || isempty (fundirs))
    fundirs = {fullfile(here, "..", "mex", "functions")};
  endif
  if (ischar (minutes))               # one measurement, in its own process
    one_measurement (moddir, str2double (minutes), fundirs);
    return;
  endif
  moddir = make_absolute_filename (moddir);
  fundirs = cellfun (@make_absolute_filename, cellstr (fundirs), "uniformoutput", false);
  for m = minutes
    for d = 1:numel (fundirs)
      cmd = sprintf ("octave-cli --no-gui --norc --quiet --eval \"addpath('%s'); pitch_track_memory('%s', '%g', '%s')\"",
                     here, moddir, m, fundirs{d});
      [st, out] = system (cmd);
      v = regexp (out, "peak=(\\d+) results=(\\d+) seconds=([\\d.]+) frames=(\\d+)", "tokens", "once");
      if (st != 0 || isempty (v))
        printf ("%g min, %s: failed (status %d)\n%s\n", m, fundirs{d}, st, out);
        continue;
      endif
      v = str2double (v);
      printf ("%3g min at 22050 Hz (%d frames), %s: peak %.0f MB beyond the baseline (results %.1f MB), %.2f s\n",
              m, v(4), fundirs{d}, v(1) / 2^20, v(2) / 2^20, v(3));
    endfor
  endfor
endfunction

function one_measurement (moddir, minutes, fundir)
  addpath (moddir);
  addpath (fundir);
  SR = 22050;
  x = melody (round (minutes * 60), SR);
  pitch_track (x(1:4 * SR), SR);
  fid = fopen ("/proc/self/clear_refs", "w");
  fputs (fid, "5"); fclose (fid);
  before = status_kb ("VmRSS");
  tic;
  [f0, t, score] = pitch_track (x, SR);
  s = toc;
  peak = (status_kb ("VmHWM") - before) * 1024;
  results = 8 * (numel (f0) + numel (t) + numel (score));
  printf ("peak=%d results=%d seconds=%.3f frames=%d\n", peak, results, s, columns (f0));
endfunction

## Eight notes of half a second, repeated, made piece by piece: a long
## signal's temporaries would count in the baseline.
function x = melody (seconds, SR)
  n = seconds * SR;
  randn ("seed", 1);
  x = 0.001 * randn (n, 1);
  t = (0:SR/2-1)' / SR;
  keys = [60 62 64 65 67 65 64 62];
  note = zeros (SR / 2, numel (keys));
  for k = 1:numel (keys)
    f = 440 * 2 ^ ((keys(k) - 69) / 12);
    note(:,k) = (0.5 * sin (2 * pi * f * t) + 0.3 * sin (4 * pi * f * t) + 0.2 * sin (6 * pi * f * t)) .* exp (-2 * t);
  endfor
  for c = 0:2 * seconds - 1
    seg = c * SR / 2 + (1:SR/2);
    x(seg) += note(:, mod (c, numel (keys)) + 1);
  endfor
endfunction

function kb = status_kb (field)
  txt = fileread ("/proc/self/status");
  kb = sscanf (regexp (txt, [field ":\\s*\\d+"], "match", "once")(numel (field) + 2:end), "%d");
endfunction
