## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## spectral_bench  Speed of pitchtrack_kernel and chroma_kernel, in each
## build given, against the fastest plain Octave code for the same result, on
## the spectrogram of 60 s of audio at 22050 Hz (Nf = W = 2048, H = 256,
## K = 1025). The module and the vectorised code run alternately; the script
## prints the median times and their ratio, after checking that both give the
## same result. A figure for people, not a test. Run from the repository:
##   octave-cli --eval "addpath('bench'); spectral_bench('build/plain/mex/modules', 'build/plain/mex/oct')"
## The vectorised code is the fastest found: for pitchtrack_kernel, flags
## from one difference of the whole sequence, then run detection with find,
## diff and cumsum on the flagged cells only and sums by run with
## accumarray; for chroma_kernel, one log over the whole matrix, the
## histogram and the folding by accumarray, temporaries updated in place.
function spectral_bench (varargin)
  dirs = cellfun (@make_absolute_filename, varargin, 'UniformOutput', false);
  names = {'instfreq_kernel', 'pitchtrack_kernel', 'chroma_kernel'};
  SR = 22050;
  n = 60 * SR;
  ## A minute of music-like signal: a chord every half second, each note with
  ## four decaying harmonics, over a little noise. Deterministic.
  rand ("seed", 1); randn ("seed", 1);
  x = 0.01 * randn (n, 1);
  tt = (0:n-1)' / SR;
  keys = [60 64 67; 65 69 72; 55 59 62; 57 60 64];
  for c = 0:119
    seg = (c * SR / 2 + 1):((c + 1) * SR / 2);
    for key = keys(mod (c, 4) + 1,:)
      f0 = 440 * 2 ^ ((key - 69) / 12);
      for h = 1:4
        x(seg) += 0.2 / h * sin (2 * pi * h * f0 * tt(seg)) .* exp (-3 * (tt(seg) - tt(seg(1))));
      endfor
    endfor
  endfor
  bench_build (dirs{1}, names);
  [I, S] = instfreq_kernel (x, 2048, 2048, 256, SR, 1025);
  A = abs (S);
  printf ("spectrogram: %d bins x %d frames\n", rows (I), columns (I));
  tol = SR / 2048;
  band = {100, 150, 2000, 3000};
  reps = 9;
  for b = 1:numel (dirs)
    build = bench_build (dirs{b}, names);
    ## Same results first.
    [P, G] = pitchtrack_kernel (I, S, tol, band{:});
    [Pv, Gv] = pitchtrack_vec (I, S, tol, band{:});
    printf ("%s pitchtrack_kernel: %d candidates; largest difference from the vectorised code: P %g, G %g\n", ...
            build, nnz (P), max (abs (P(:) - Pv(:))), max (abs (G(:) - Gv(:))));
    [C, off] = chroma_kernel (I, A, 12);
    [Cv, offv] = chroma_vec (I, A, 12);
    printf ("%s chroma_kernel: offset %g (vectorised %g); largest relative difference of C: %g\n", ...
            build, off, offv, max (abs (C(:) - Cv(:))) / max (abs (Cv(:))));
    clear P G Pv Gv C Cv;
    [tk, tv] = bench_alternate (@() pitchtrack_call (I, S, tol, band), ...
                                @() pitchtrack_vec_call (I, S, tol, band), reps);
    bench_report ("pitchtrack_kernel, 1025 x 5160", build, tk, tv, 0.25);
    ## What the host costs around the kernel: the same call with nothing to
    ## mark (tol = 0) still creates both results and reads S.
    [t0, tv] = bench_alternate (@() pitchtrack_call (I, S, 0, band), ...
                                @() pitchtrack_vec_call (I, S, tol, band), reps);
    bench_report ("  pitchtrack_kernel with nothing to mark", build, t0, tv);
    [tk, tv] = bench_alternate (@() chroma_call (I, A), @() chroma_vec_call (I, A), reps);
    bench_report ("chroma_kernel, 1025 x 5160", build, tk, tv, 0.3);
  endfor
endfunction

function pitchtrack_call (I, S, tol, band)
  [P, G] = pitchtrack_kernel (I, S, tol, band{:});
endfunction

function pitchtrack_vec_call (I, S, tol, band)
  [P, G] = pitchtrack_vec (I, S, tol, band{:});
endfunction

function chroma_call (I, A)
  [C, off] = chroma_kernel (I, A, 12);
endfunction

function chroma_vec_call (I, A)
  [C, off] = chroma_vec (I, A, 12);
endfunction

## Main marking rule, vectorised. One whole-matrix difference of the
## column-major sequence gives every interior flag (|d| < tol as two
## comparisons, cheaper than abs); the two end rows of each column are then
## set by their own rule. Everything after works on the list of flagged
## cells only: isolated interior flags dropped, runs found where the list
## steps by more than one or a column starts, sums by run in storage order.
function [P, G] = pitchtrack_vec (I, S, tol, f1, f2, f3, f4)
  [M, N] = size (I);
  n = M * N;
  v = I(:);
  d = v(3:n) - v(1:n-2);
  fl = [false; d < tol & d > -tol; false];
  fl(1:M:n) = abs (I(2,:) - I(1,:)) < tol;
  fl(M:M:n) = abs (I(M,:) - I(M-1,:)) < tol;
  k = find (fl);
  r = mod (k - 1, M);
  dk = diff (k) == 1;
  keep = [false; dk] | [dk; false] | r == 0 | r == M - 1;
  k = k(keep);
  r = r(keep);
  st = [true; diff(k) != 1] | r == 0;   # first cell of a run
  id = cumsum (st);
  a = k(st);                            # first and last cell of each run
  b = k([st(2:end); true]);
  Sk = S(k);
  re = real (Sk);
  im = imag (Sk);
  m = sqrt (re .* re + im .* im);
  w = accumarray (id, m);
  s = accumarray (id, m .* I(k));
  fm = s;
  nz = w != 0;
  fm(nz) = s(nz) ./ w(nz);
  lo = fm < f2;
  out = lo & fm < f1;
  up = lo & ! out;
  w(up) = ((fm(up) - f1) .* w(up)) / (f2 - f1);
  fm(out) = 0; w(out) = 0;
  hi = fm > f3;
  out = hi & fm > f4;
  dn = hi & ! out;
  w(dn) = ((f4 - fm(dn)) .* w(dn)) / (f4 - f3);
  fm(out) = 0; w(out) = 0;
  ra = r(st);                           # the middle bin, floor ((r0 + r1) / 2)
  q = a + floor ((2 * ra + 1 + (b - a)) / 2) - ra;
  P = zeros (M, N);
  G = zeros (M, N);
  P(q) = fm;
  G(q) = w;
endfunction

## Current revision with an estimated offset, vectorised over the whole
## matrix, which here is cheaper than picking out the usable entries: those
## that are 0, negative, infinite or NaN are set to the position 0, whose
## histogram count is taken back, and are summed into a cell beyond C.
## Large temporaries are few and updated in place (X += ..., not X = X + ...).
function [C, off] = chroma_vec (I, S, B)
  [M, N] = size (I);
  bad = ! (I > 0 & I < Inf);
  nbad = nnz (bad);
  X = I * 0.03636363636363636;
  X(bad) = 1;
  X = log (X);
  X /= 0.6931471805599453;
  X *= B;
  T = floor (X + 0.5);
  T -= X;                               # -(x - floor (0.5 + x)), exactly
  T *= -100;
  T += 50.5;
  T = floor (T);
  T += 1;
  h = accumarray (T(:), 1, [101 1]);
  clear T;
  h(51) -= nbad;
  [~, best] = max (h);                  # first fullest cell
  off = (best - 1) / 100 - 0.5;
  Z = X == 0;                           # position exactly 0 is not corrected
  X -= off;
  X += 0.5;
  X = floor (X);
  X(Z) = 0;
  X = mod (X, B);
  X += 1;
  X += B * (0:N-1);
  X(bad) = B * N + 1;
  C = accumarray (X(:), S(:), [B * N + 1, 1]);
  C = reshape (C(1:B*N), B, N);
endfunction
