## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## pitch_track works through the signal in blocks of frames: its memory
## must not grow with the signal's length, and its results must be those of
## the whole signal at once (one spectrogram, one pitchtrack_kernel call,
## the frames' rules in one pass), bit for bit, the rules that look back
## (the previous frame's pitch, the frame one window earlier, the last half
## second) included across the blocks' edges.  Memory is read from
## /proc/self/status (Linux): the peak resident size, reset through
## /proc/self/clear_refs, beyond what was resident before the call.

%!function [f0, t, score] = at_once (x, SR, varargin)
%!  ## pitch_track over the whole signal at once: one spectrogram, one
%!  ## pitchtrack_kernel call, the frames' rules in one pass.
%!  o = struct ("window", 2048, "hop", 256, "range", [60 2000], "harmonics", 16,
%!              "tolerance", 50, "bins", 2, "band", [], "even", 1.3, "onset", 2,
%!              "guard", 0.8, "voicing", 0.02, "centre", 0.3, "decay", 0.32,
%!              "short", [], "settle", 1, "smooth", true);
%!  for i = 1:2:numel (varargin)
%!    o.(varargin{i}) = varargin{i+1};
%!  endfor
%!  if (isempty (o.short))
%!    o.short = round (53 * o.window / 64);
%!  endif
%!  lo = o.range(1);
%!  hi = o.range(2);
%!  band = o.band;
%!  if (isempty (band))
%!    band = [lo, max(3000, 1.5 * hi)];
%!  endif
%!  W = o.window;
%!  top = band(2);
%!  K = min (floor (W / 2) + 1, ceil ((top + 1000) * W / SR) + 1);
%!  [I, S] = instfreq_kernel (x, W, W, o.hop, SR, K);
%!  t = ((0:columns (I) - 1) * o.hop + W / 2) / SR;
%!  [P, G] = pitchtrack_kernel (I, S, o.bins * SR / W, 0.9 * band(1), band(1), top, top + 1000);
%!  clear I S;
%!  [f0, score] = whole_picks (P, G, W, lo, hi, o);
%!  energy = full (sum (G, 1));
%!  d = max (1, round (W / o.hop));
%!  F = columns (f0);
%!  if (o.short > 0)
%!    ## The short window centred where the long one is.
%!    W2 = o.short;
%!    k = floor ((W - W2) / 2);
%!    [I, S] = instfreq_kernel (x(k + 1:end - (W - W2 - k)), W, W2, o.hop, SR, K);
%!    [P, G] = pitchtrack_kernel (I, S, o.bins * SR / W2, 0.9 * band(1), band(1), top, top + 1000);
%!    clear I S;
%!    f0s = whole_picks (P, G, W2, lo, hi, o);
%!    clear P G;
%!  endif
%!  f0(score < o.voicing * max ([score 0]) | score == 0) = NaN;
%!  if (o.decay > 0 && F > 0)
%!    back = max (1, round (0.5 * SR / o.hop));
%!    recent = movmax (score, [back 0]);
%!    f0(score < o.decay * recent) = NaN;
%!  endif
%!  if (o.centre > 0 && F > 0)
%!    v = double (x(:));
%!    v(! isfinite (v)) = 0;               # those frames are unvoiced already
%!    e = [0; cumsum(v .^ 2)];
%!    clear v;
%!    L = max (1, round (W / 8));
%!    c = (0:F - 1) * o.hop + floor (W / 2);
%!    whole = (e(c + W - floor (W / 2) + 1) - e(c - floor (W / 2) + 1)) / W;
%!    near = (e(min (c + L, rows (e) - 1) + 1) - e(max (c - L, 0) + 1)) / (2 * L);
%!    f0(near' < o.centre * whole') = NaN;
%!  endif
%!  if (o.short > 0)
%!    ## Runs where the two windows' picks disagree.
%!    odd = isfinite (f0) & ! (abs (log2 (f0 ./ f0s)) < 50 / 1200);
%!    j = 1;
%!    while (j <= F)
%!      if (! odd(j))
%!        j++;
%!        continue;
%!      endif
%!      e = j;
%!      while (e < F && odd(e+1))
%!        e++;
%!      endwhile
%!      if (e - j + 1 <= o.settle && e < F && isfinite (f0(e+1)))
%!        f0(j:e) = f0(e+1);
%!      else
%!        f0(j:e) = NaN;
%!      endif
%!      j = e + 1;
%!    endwhile
%!  endif
%!  ## Voiced frames from a rise of energy up to six frames before a change
%!  ## of pitch take the new pitch.
%!  for q = find (abs (diff (1200 * log2 (f0))) > 50) + 1
%!    for j = max (q - 6, d + 1):q - 1
%!      if (energy(j) > 1.05 * energy(j - d))
%!        for i = j:q - 1
%!          if (isfinite (f0(i)))
%!            f0(i) = f0(q);
%!          endif
%!        endfor
%!        break;
%!      endif
%!    endfor
%!  endfor
%!  if (o.smooth)
%!    ## A lone frame off both its agreeing neighbours takes their median.
%!    g = f0;
%!    for j = 2:F - 1
%!      c = 1200 * log2 (f0(j-1:j+1));
%!      if (abs (c(1) - c(3)) < 50 && abs (c(2) - c(1)) > 50)
%!        g(j) = median (f0(j-1:j+1));
%!      endif
%!    endfor
%!    f0 = g;
%!  endif
%!endfunction

%!function [f0, score] = whole_picks (P, G, W, lo, hi, o)
%!  ## The frames' rules in one pass over every frame's candidates.
%!  F = columns (P);
%!  f0 = NaN (1, F);
%!  score = zeros (1, F);
%!  span = 2 ^ (o.tolerance / 1200);
%!  energy = full (sum (G, 1));
%!  d = max (1, round (W / o.hop));
%!  before = [zeros(rows (G), d), G(:,1:end-d)];
%!  before = max (before, max ([before(2:end,:); zeros(1, F)], [zeros(1, F); before(1:end-1,:)]));
%!  rise = max (G - before, 0);
%!  clear before;
%!  prev = NaN;
%!  live = G > 0 & G >= 0.01 * max (G, [], 1);
%!  at = find (live);
%!  allp = P(at);
%!  allg = G(at);
%!  allr = rise(at);
%!  clear rise;
%!  first = cumsum ([1, full(sum (live, 1))]);
%!  clear live;
%!  clear P G;
%!  for j = 1:F
%!    if (first(j+1) == first(j))
%!      prev = NaN;
%!      continue;
%!    endif
%!    p = allp(first(j):first(j+1) - 1);
%!    g = allg(first(j):first(j+1) - 1);
%!    inside = p >= lo & p <= hi;
%!    ok = inside & g >= 0.1 * max (g);
%!    if (! any (ok))
%!      prev = NaN;
%!      continue;
%!    endif
%!    c = p(inside);
%!    ratio = p ./ c';
%!    h = round (ratio);
%!    q = ratio ./ h;                      # Inf where h is 0
%!    near = q > 1 / span & q < span & h <= o.harmonics;
%!    all_h = g' * near;
%!    isodd = near & h != 2 * round (h / 2);
%!    odd = g' * isodd;
%!    even = all_h - odd;
%!    sums = odd + min (even, o.even * odd);
%!    possible = find (ok(inside));
%!    [best, m] = max (sums(possible));
%!    m = possible(m);
%!    onset = j > d && energy(j) > o.onset * energy(j-d);
%!    if (onset)
%!      rg = allr(first(j):first(j+1) - 1);
%!      rodd = rg' * isodd;
%!      rsum = rodd + min (rg' * near - rodd, o.even * rodd);
%!      [top_rise, up] = max (rsum(possible));
%!      if (top_rise > 0 && abs (log2 (c(possible(up)) / c(m)) - 1) < 100 / 1200)
%!        m = possible(up);
%!        best = sums(m);
%!      endif
%!    endif
%!    if (o.guard > 0 && ! isnan (prev) && ! onset && abs (abs (log2 (c(m) / prev)) - 1) < 100 / 1200)
%!      stay = find (abs (log2 (c / prev)) < 100 / 1200 & all_h' >= o.guard * all_h(m));
%!      if (! isempty (stay))
%!        [~, s] = max (all_h(stay));
%!        m = stay(s);
%!      endif
%!    endif
%!    f0(j) = c(m);
%!    score(j) = sums(m);
%!    prev = c(m);
%!  endfor
%!endfunction

%!function x = melody (seconds, SR, seed)
%!  ## Notes of three harmonics, a new one every half second with a
%!  ## decaying envelope (onsets, releases, octave leaps), over a little
%!  ## noise; a period of four seconds, repeated.
%!  keys = [60 72 64 52 67 79 65 62];
%!  n = (0:SR/2-1)';
%!  seg = zeros (SR / 2, numel (keys));
%!  for k = 1:numel (keys)
%!    f = 440 * 2 ^ ((keys(k) - 69) / 12);
%!    seg(:,k) = (0.5 * sin (2 * pi * f * n / SR) + 0.4 * sin (4 * pi * f * n / SR)
%!                + 0.2 * sin (6 * pi * f * n / SR)) .* exp (-4 * n / SR);
%!  endfor
%!  x = repmat (seg(:), ceil (seconds / 4), 1);
%!  x = x(1:round (seconds * SR));
%!  if (nargin > 2)
%!    randn ("state", seed);
%!    x += 0.002 * randn (size (x));
%!  endif
%!endfunction

## Twenty minutes at 22050 Hz: the whole spectrogram would take 900 MB
## (24 bytes per frame and each of its 373 bins), the call must stay within
## 64 MB beyond its results. Run first, while the process's peak is still
## that of its start.
%!test
%! SR = 22050;
%! x = melody (20 * 60, SR);
%! pitch_track (x(1:SR), SR);          # code and FFTW plans loaded
%! before = peak_memory ("start");
%! [f0, t, score] = pitch_track (x, SR);
%! peak = peak_memory ("since", before);
%! results = 8 * (numel (f0) + numel (t) + numel (score));
%! assert (peak - results < 64 * 2^20, sprintf ("peak %.0f MB beyond the results", (peak - results) / 2^20));
%! F = floor ((numel (x) - 2048) / 256) + 1;
%! assert ([size(f0), size(t), size(score)], [1 F 1 F 1 F]);
%! ## The first note of the period, at the start and twenty minutes on.
%! assert (median (f0(t > 0.1 & t < 0.25)), 440 * 2 ^ (-9 / 12), 2);
%! assert (median (f0(t > 1196.1 & t < 1196.25)), 440 * 2 ^ (-9 / 12), 2);

## Bit for bit as the whole signal at once: lengths that are no whole
## number of blocks (a block holds 1870 frames of 2048 samples, 462 of 8192
## with a hop of 64), the options changed, NaN samples (and their warning),
## int16 stereo by channel and mixed.
%!test
%! SR = 22050;
%! x = melody (47.3, SR, 5);
%! cases = {{}, {}, {"hop", 200}, {"window", 8192, "hop", 64}, {"window", 1024, "hop", 1024}, ...
%!          {"guard", 0, "even", Inf}, {"onset", Inf, "decay", 0, "centre", 0}, ...
%!          {"centre", 0.6, "decay", 0.9, "onset", 1.2}, {"smooth", false, "settle", 3, "short", 1024}, ...
%!          {"range", [100 1000], "band", [80 5000], "bins", 1, "harmonics", 4, "tolerance", 30, "voicing", 0.1}};
%! for i = 1:numel (cases)
%!   n = numel (x) - 10000 * (i == 2);    # a second length for the defaults
%!   [f0, t, score] = pitch_track (x(1:n), SR, cases{i}{:});
%!   [f1, t1, score1] = at_once (x(1:n), SR, cases{i}{:});
%!   assert (isequaln ({f0, t, score}, {f1, t1, score1}), sprintf ("case %d", i));
%! endfor
%! y = x;
%! y([100, 500000, 500300, 900000]) = NaN;
%! lastwarn ("");
%! evalc ("[f0, t, score] = pitch_track (y, SR);");
%! [msg, id] = lastwarn ();
%! [f1, t1, score1] = at_once (y, SR);
%! assert (isequaln ({f0, t, score}, {f1, t1, score1}));
%! ## Frame f holds samples (f - 1) * 256 + 1 to (f - 1) * 256 + 2048.
%! k = [1, 1947:1955, 3509:3516];
%! assert (all (isnan (f0(k))));
%! assert (id, "midikit:nan_samples");
%! assert (msg, sprintf ("pitch_track: 18 frames (at %.2f s, %.2f to %.2f s, %.2f to %.2f s) hold NaN or Inf samples: they are left unvoiced",
%!                       t([1 1947 1955 3509 3516])));
%! z = int16 (round (32767 * [x, flipud(x)] / 2));
%! d = double (z) / 32768;
%! assert (isequaln (nthargout (1:3, @pitch_track, z, SR, "channel", 2), nthargout (1:3, @at_once, d(:,2), SR)));
%! assert (isequaln (nthargout (1:3, @pitch_track, z, SR, "channel", "mix"), nthargout (1:3, @at_once, mean (d, 2), SR)));
