## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## audio_chromagram_bench  What the function audio_chromagram adds to the
## kernels: on 5 minutes of music-like audio at 44100 Hz (2048-sample
## window, hop 256, every bin to SR / 2), the function against the kernels
## called directly with the README's mask line (instfreq_kernel, abs, the
## mask, chroma_kernel), and the function asked for its confidence too.
## ROUNDS rounds (default 5), each running the three in turn, the order
## rotating from round to round so that none always comes first; prints
## the median times, the median and range of the per-round ratios to the
## direct calls (which cancels a shared machine's slow rounds), and the
## peak resident memory of the function and the direct calls (beyond what
## was resident before), each measured in a fresh octave-cli. Checks that
## the function and the kernels give the same result. A figure for people,
## not a test. From the repository, with the modules built:
##   octave-cli --eval "addpath('bench'); audio_chromagram_bench('build/plain/mex/oct')"
## and audio_chromagram_bench (MODDIR, ROUNDS) for another number of rounds.
## Peak resident size is reset through /proc/self/clear_refs: Linux only.
function audio_chromagram_bench (moddir, what)
  moddir = make_absolute_filename (moddir);
  addpath (moddir);
  addpath (fullfile (fileparts (mfilename ("fullpath")), "..", "mex", "functions"));
  SR = 44100;
  x = music (5 * 60, SR);
  if (nargin >= 2 && ischar (what))    # the memory helper, in its own process
    one_call (what, x(1:4 * SR), SR);  # code and FFTW plans loaded first
    fid = fopen ("/proc/self/clear_refs", "w");
    fputs (fid, "5"); fclose (fid);
    before = status_kb ("VmRSS");
    C = one_call (what, x, SR);
    printf ("bytes=%d\n", (status_kb ("VmHWM") - before) * 1024);
    return;
  endif
  rounds = 5;
  if (nargin >= 2)
    rounds = what;
  endif

  kinds = {"function", "direct", "confidence"};
  [Cf, of] = one_call ("function", x, SR);
  [Cd, od] = one_call ("direct", x, SR);
  assert (isequal (Cf, Cd) && isequaln (of, od), "the function and the kernels differ");
  T = zeros (rounds, 3);
  for r = 1:rounds
    for k = circshift (1:3, 1 - r)
      tic; one_call (kinds{k}, x, SR); T(r,k) = toc;
    endfor
  endfor
  ratio = T(:,[1 3]) ./ T(:,2);
  printf ("5 min at 44100 Hz, %d frames, %d rounds: audio_chromagram %.2f s, kernels directly %.2f s, with the confidence %.2f s (medians)\n",
          columns (Cf), rounds, median (T));
  printf ("per-round ratio to the kernels: audio_chromagram median %.3f (%.3f to %.3f), with the confidence median %.3f (%.3f to %.3f)\n",
          median (ratio(:,1)), min (ratio(:,1)), max (ratio(:,1)),
          median (ratio(:,2)), min (ratio(:,2)), max (ratio(:,2)));
  me = mfilename ("fullpath");
  peak = zeros (1, 2);
  for k = 1:2
    [st, out] = system (sprintf ("octave-cli --no-gui --norc --quiet --eval \"addpath('%s'); audio_chromagram_bench('%s', '%s')\"",
                                 fileparts (me), moddir, kinds{k}));
    peak(k) = sscanf (regexp (out, "bytes=\\d+", "match", "once"), "bytes=%d");
  endfor
  printf ("peak memory: audio_chromagram %.0f MB, kernels directly %.0f MB: ratio %.3f\n",
          peak(1) / 2^20, peak(2) / 2^20, peak(1) / peak(2));
endfunction

function [C, offset] = one_call (what, x, SR)
  switch (what)
    case "function"
      [C, offset] = audio_chromagram (x, SR);
    case "confidence"
      [C, offset, ~, confidence] = audio_chromagram (x, SR);
    otherwise                          # as the README writes it
      [I, S] = instfreq_kernel (x, 2048, 2048, 256, SR, 1025);
      A = abs (S);
      clear S;
      keep = A >= 0.01 * max (A, [], 1) & A > 1e-4 & I > 50 & I < 5000;
      [C, offset] = chroma_kernel (I .* keep, A, 12);
  endswitch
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
