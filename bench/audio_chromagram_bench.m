## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## audio_chromagram_bench  What the function audio_chromagram adds to the
## kernels: on 5 minutes of music-like audio at 44100 Hz (2048-sample
## window, hop 256, every bin to SR / 2), the function against the kernels
## called directly with the same mask (instfreq_kernel, abs, chroma_mask,
## chroma_kernel), alternately, three times each; prints the median times
## and their ratio, and the peak resident memory of each (beyond what was
## resident before), measured in a fresh octave-cli each. Checks that both
## give the same result. A figure for people, not a test. From the
## repository, with the modules built:
##   octave-cli --eval "addpath('bench'); audio_chromagram_bench('build/plain/mex/oct')"
## Peak resident size is reset through /proc/self/clear_refs: Linux only.
function audio_chromagram_bench (moddir, what)
  moddir = make_absolute_filename (moddir);
  addpath (moddir);
  addpath (fullfile (fileparts (mfilename ("fullpath")), "..", "mex", "functions"));
  SR = 44100;
  x = music (5 * 60, SR);
  if (nargin >= 2)                     # the memory helper, in its own process
    one_call (what, x(1:4 * SR), SR);  # code and FFTW plans loaded first
    fid = fopen ("/proc/self/clear_refs", "w");
    fputs (fid, "5"); fclose (fid);
    before = status_kb ("VmRSS");
    C = one_call (what, x, SR);
    printf ("bytes=%d\n", (status_kb ("VmHWM") - before) * 1024);
    return;
  endif

  [Cf, of] = one_call ("function", x, SR);
  [Cd, od] = one_call ("direct", x, SR);
  assert (isequal (Cf, Cd) && isequaln (of, od), "the function and the kernels differ");
  tf = td = zeros (1, 3);
  for r = 1:3
    tic; one_call ("function", x, SR); tf(r) = toc;
    tic; one_call ("direct", x, SR); td(r) = toc;
  endfor
  printf ("5 min at 44100 Hz, %d frames: audio_chromagram %.2f s, kernels directly %.2f s (medians of 3): ratio %.3f\n",
          columns (Cf), median (tf), median (td), median (tf) / median (td));
  me = mfilename ("fullpath");
  peak = zeros (1, 2);
  kinds = {"function", "direct"};
  for k = 1:2
    [st, out] = system (sprintf ("octave-cli --no-gui --norc --quiet --eval \"addpath('%s'); audio_chromagram_bench('%s', '%s')\"",
                                 fileparts (me), moddir, kinds{k}));
    peak(k) = sscanf (regexp (out, "bytes=\\d+", "match", "once"), "bytes=%d");
  endfor
  printf ("peak memory: audio_chromagram %.0f MB, kernels directly %.0f MB: ratio %.3f\n",
          peak(1) / 2^20, peak(2) / 2^20, peak(1) / peak(2));
endfunction

function [C, offset] = one_call (what, x, SR)
  if (strcmp (what, "function"))
    [C, offset] = audio_chromagram (x, SR);
  else
    [I, S] = instfreq_kernel (x, 2048, 2048, 256, SR, 1025);
    A = abs (S);
    clear S;
    I = I .* chroma_mask (I, A);
    [C, offset] = chroma_kernel (I, A, 12);
  endif
endfunction

## Chords of four decaying harmonics per note, one every half second, over
## a little noise. Deterministic.
function x = music (seconds, SR)
  n = seconds * SR;
  randn ("seed", 1);
  x = 0.001 * randn (n, 1);
  keys = [60 64 67; 65 69 72; 55 59 62; 57 60 64];
  t = (0:SR/2-1)' / SR;
  for c = 0:2 * seconds - 1
    seg = c * SR / 2 + (1:SR/2);
    for key = keys(mod (c, 4) + 1,:)
      f0 = 440 * 2 ^ ((key - 69) / 12);
      for h = 1:4
        x(seg) += 0.2 / h * sin (2 * pi * h * f0 * t) .* exp (-3 * t);
      endfor
    endfor
  endfor
endfunction

function kb = status_kb (field)
  txt = fileread ("/proc/self/status");
  kb = sscanf (regexp (txt, [field ":\\s*\\d+"], "match", "once")(numel (field) + 2:end), "%d");
endfunction
