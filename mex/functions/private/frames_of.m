## SPDX-License-Identifier: MIT
## [I, S, t] = frames_of (caller, x, W, H, SR, K, names, lost): the
## spectrogram of the column X (from samples_of) by instfreq_kernel, with
## the time of each frame's centre; the window W, hop H and bin count K,
## which CALLER calls NAMES{1:3}, are checked first, in its name. A NaN or
## Inf sample spoils every frame that holds it: the warning
## midikit:nan_samples says how many frames and when, LOST what becomes of
## them.
function [I, S, t] = frames_of (caller, x, W, H, SR, K, names, lost)
  check_whole (caller, names{1}, W, 1, Inf, "samples");
  check_whole (caller, names{2}, H, 1, Inf, "samples");
  check_whole (caller, names{3}, K, 0, W, "bins");
  if (rows (x) < W)
    error ("%s: X has %d samples, fewer than one window (%d)", caller, rows (x), W);
  endif
  [I, S] = instfreq_kernel (x, W, W, H, SR, K);
  F = columns (I);
  t = ((0:F - 1) * H + W / 2) / SR;
  ## A frame holding a NaN or Inf sample has a NaN transform in every bin:
  ## one row of S tells whether to look for the samples, at a fraction of
  ## the cost of scanning X.
  if (K > 0)
    suspect = ! all (isfinite (S(1,:)));
  else
    suspect = ! all (isfinite (x));
  endif
  if (suspect)
    ## Frame f covers samples (f - 1) * H + 1 to (f - 1) * H + W.
    bad = find (! isfinite (x));
    first = max (ceil ((bad - W) / H) + 1, 1);
    last = min (floor ((bad - 1) / H) + 1, F);
    use = first <= last;
    mark = accumarray ([first(use); last(use) + 1], [ones(nnz (use), 1); -ones(nnz (use), 1)], [F + 1, 1]);
    hit = cumsum (mark(1:F)) > 0;
    nan_frames_warning (caller, hit, t, lost);
  endif
endfunction
