## spectral_bench  Speed of pitchtrack_kernel and chroma_kernel, in each
## build given, against the fastest plain Octave code for the same result, on
## the spectrogram of 60 s of audio at 22050 Hz (Nf = W = 2048, H = 256,
## K = 1025). The module and the vectorised code run alternately; the script
## prints the median times and their ratio, after checking that both give the
## same result. A figure for people, not a test. Run from the repository:
##   octave-cli --eval "addpath('bench'); spectral_bench('build/plain/mex/modules', 'build/plain/mex/oct')"
## The vectorised code is the fastest known: for pitchtrack_kernel, run
## detection with find, diff and cumsum and sums by run with accumarray; for
## chroma_kernel, one log of the non-zero entries of I only, then accumarray
## over row + B * frame.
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

## Main marking rule, vectorised: flags as whole-matrix comparisons, runs
## found on the column-major sequence with one clear row appended to every
## column (so no run crosses a column), sums by run in storage order.
function [P, G] = pitchtrack_vec (I, S, tol, f1, f2, f3, f4)
  [M, N] = size (I);
  fl = [abs(I(2,:) - I(1,:)) < tol; abs(I(3:M,:) - I(1:M-2,:)) < tol; abs(I(M,:) - I(M-1,:)) < tol];
  fl(2:M-1,:) = fl(2:M-1,:) & (fl(1:M-2,:) | fl(3:M,:));
  fl(M+1,:) = false;
  d = diff ([false; fl(:); false]);
  a = find (d == 1);                    # first bin of each run (padded linear index)
  b = find (d == -1) - 1;               # last bin
  id = cumsum (d(1:end-1) == 1);
  id = id(fl(:));
  lin = find (fl(:));
  col = floor ((lin - 1) / (M + 1));
  src = lin - col;                      # the same cell in I and S
  m = sqrt (real (S(src)) .^ 2 + imag (S(src)) .^ 2);
  w = accumarray (id, m);
  s = accumarray (id, m .* I(src));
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
  q = floor ((a - 1 + b) / 2) + 1;      # the middle bin, padded linear index
  q = q - floor ((q - 1) / (M + 1));
  P = zeros (M, N);
  G = zeros (M, N);
  P(q) = fm;
  G(q) = w;
endfunction

## Current revision with an estimated offset, vectorised. Entries that are
## 0, negative, infinite or NaN (or whose octave value is not finite) take no part.
function [C, off] = chroma_vec (I, S, B)
  [M, N] = size (I);
  k = find (I > 0 & I < Inf);
  x = B * (log (I(k) * 0.03636363636363636) / 0.6931471805599453);
  fin = isfinite (x);
  k = k(fin);
  x = x(fin);
  d = x - floor (0.5 + x);
  h = accumarray (floor (d * 100 + 50.5) + 1, 1, [101 1]);
  [~, best] = max (h);                  # first fullest cell
  off = (best - 1) / 100 - 0.5;
  z = x == 0;                           # position exactly 0 is not corrected
  x = floor ((x - off) + 0.5);
  x(z) = 0;
  C = reshape (accumarray (mod (x, B) + 1 + B * floor ((k - 1) / M), S(k), [B * N, 1]), B, N);
endfunction

