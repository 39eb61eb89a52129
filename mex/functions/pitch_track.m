% -*- texinfo -*-
% @deftypefn  {} {[@var{f0}, @var{t}, @var{score}] =} pitch_track (@var{x}, @var{SR})
% @deftypefnx {} {[@var{f0}, @var{t}, @var{score}] =} pitch_track (@var{x}, @var{SR}, @var{name}, @var{value}, @dots{})
% Pitch track of a monophonic signal: one frequency per frame, NaN where nothing is voiced.
%
% @var{x} is the signal (a vector, or one channel per column with the
% @qcode{"channel"} option), @var{SR} its sample rate in Hz.  Integer
% samples are scaled as @code{audioread} scales them (int8 to int64
% divided by 2^(bits-1), uint8 as @code{(x - 128) / 128}) and single ones
% taken as their values.  The signal's
% instantaneous-frequency spectrogram (@code{instfreq_spectrogram}) goes to
% @code{pitchtrack_kernel}, which gives the frequency and magnitude of every
% partial it finds in each frame: the candidates.  The strongest candidate
% alone is often not the fundamental (on violin and harpsichord sounds it is
% the second harmonic in about a fifth of the frames), so each frame is
% picked by this rule:
% @enumerate
% @item Every candidate inside the @qcode{"range"} whose magnitude is at
% least a tenth of the frame's strongest is a possible fundamental p.
% @item Its harmonic sum is the total magnitude of the frame's candidates
% that lie within @qcode{"tolerance"} cents of a whole multiple h p,
% h = 1 to @qcode{"harmonics"}: the fundamental collects all its partials,
% its second harmonic only the even ones.
% @item The pick is the possible fundamental with the largest sum, except
% that it may not jump an octave (up or down, within 100 cents) from the
% previous frame's pitch without cause: when a candidate inside the range,
% however weak, lies within 100 cents of the previous pitch and its sum is
% at least @qcode{"guard"} times the largest, it is kept instead.
% @item A frame is voiced when its pick's sum is at least @qcode{"voicing"}
% times the largest sum of the whole signal; other frames get NaN.
% @end enumerate
%
% Options (name, value pairs):
% @table @asis
% @item "window", "hop"
% window and hop in samples (default 2048 and 256)
% @item "range"
% lowest and highest fundamental in Hz, [LOW HIGH] with 0 < LOW < HIGH
% (HIGH may be Inf) and LOW below @code{SR / 2} (default [60 2000])
% @item "harmonics"
% harmonics summed, a whole number of at least 1 (default 8)
% @item "tolerance"
% cents between a candidate and a multiple, above 0 and at most 600
% (default 50)
% @item "guard"
% octave-jump guard, from 0 (switched off) to 1 (default 0.8)
% @item "voicing"
% share of the largest sum that a voiced frame needs, from 0 (every frame
% with a candidate) to 1 (only the frame of the largest sum) (default 0.02)
% @item "channel"
% the column of @var{x} to analyse, or "mix" for the mean of the columns
% @end table
%
% A value outside these ranges is refused (a
% @qcode{"voicing"} above 1 or no @qcode{"harmonics"} would leave every
% frame unvoiced).
%
% @var{f0} (1 x F) is the pitch in Hz (the frequency @code{pitchtrack_kernel}
% gives the picked candidate), @var{t} (1 x F) the time of each frame's
% centre in seconds, @var{score} (1 x F) the pick's harmonic sum (0 where a
% frame has no candidate).  A NaN or Inf sample leaves every frame that
% holds it unvoiced; the warning @qcode{"midikit:nan_samples"} says how many
% frames and at what times.
%
% Example: the track as MIDI keys.
% @example
% [f0, t] = pitch_track (x, SR);
% key = 69 + 12 * log2 (f0 / 440);
% @end example
% @seealso{pitchtrack_kernel, instfreq_spectrogram, chroma_picture}
% @end deftypefn

% SPDX-License-Identifier: MIT
function [f0, t, score] = pitch_track (x, SR, varargin)
  if (nargin < 2)
    print_usage ();
  endif
  me = "pitch_track";
  o = options_of (me, struct ("window", 2048, "hop", 256, "range", [60 2000], "harmonics", 8,
                  "tolerance", 50, "guard", 0.8, "voicing", 0.02, "channel", []), varargin);
  x = samples_of (me, x, SR, o.channel, "\"channel\"", "pitch_track (x, SR, ...)");
  r = o.range;
  if (! (isnumeric (r) && isreal (r) && numel (r) == 2 && isfinite (r(1)) && r(1) > 0 && r(2) > r(1)))
    error ("%s: \"range\" must be [LOW HIGH] in Hz with 0 < LOW < HIGH (it is %s)", me, shown (r));
  endif
  lo = r(1);
  hi = r(2);
  if (lo >= SR / 2)
    error ("%s: the \"range\" starts at %g Hz, at or above SR / 2 (%g Hz): nothing can be found there",
           me, lo, SR / 2);
  endif
  check_whole (me, "\"harmonics\"", o.harmonics, 1, Inf, "");
  share (me, "tolerance", o.tolerance, 0, 600, false, "a number of cents");
  share (me, "guard", o.guard, 0, 1, true, "a share of the best harmonic sum (0: no guard)");
  share (me, "voicing", o.voicing, 0, 1, true, "a share of the largest harmonic sum");
  W = o.window;
  check_whole (me, "\"window\"", W, 1, Inf, "samples");
  top = max (4000, 2 * hi);                  % partials above this do not matter
  K = min (floor (W / 2) + 1, ceil ((top + 1000) * W / SR) + 1);
  [I, S, t] = frames_of (me, x, W, o.hop, SR, K, {"\"window\"", "\"hop\"", "K"},
                         "they are left unvoiced");
  [P, G] = pitchtrack_kernel (I, S, SR / W, 0.9 * lo, lo, top, top + 1000);
  clear I S;

  F = columns (P);
  f0 = NaN (1, F);
  score = zeros (1, F);
  tol = o.tolerance / 1200;
  prev = NaN;
  for j = 1:F
    k = find (G(:,j) > 0);
    if (isempty (k))
      prev = NaN;
      continue;
    endif
    p = P(k,j);
    g = G(k,j);
    inside = p >= lo & p <= hi;
    ok = inside & g >= 0.1 * max (g);
    if (! any (ok))
      prev = NaN;
      continue;
    endif
    c = p(inside);
    % ratio(i, m): candidate i over the candidate m inside the range.
    ratio = p ./ c';
    h = round (ratio);
    near = h >= 1 & h <= o.harmonics & abs (log2 (ratio ./ max (h, 1))) < tol;
    sums = g' * near;
    possible = find (ok(inside));
    [best, m] = max (sums(possible));
    m = possible(m);
    if (o.guard > 0 && ! isnan (prev) && abs (abs (log2 (c(m) / prev)) - 1) < 100 / 1200)
      stay = find (abs (log2 (c / prev)) < 100 / 1200 & sums' >= o.guard * best);
      if (! isempty (stay))
        [~, s] = max (sums(stay));
        m = stay(s);
      endif
    endif
    f0(j) = c(m);
    score(j) = sums(m);
    prev = c(m);
  endfor
  f0(score < o.voicing * max ([score 0]) | score == 0) = NaN;
endfunction

## Option NAME of CALLER, WHAT it is: a number from LO to HI (LO itself
## only when WITH_LO).
function share (caller, name, v, lo, hi, with_lo, what)
  if (isnumeric (v) && isreal (v) && isscalar (v) && v <= hi && (v > lo || (with_lo && v == lo)))
    return;
  endif
  if (with_lo)
    range = sprintf ("from %g to %g", lo, hi);
  else
    range = sprintf ("above %g and at most %g", lo, hi);
  endif
  error ("%s: \"%s\" must be %s, %s (it is %s)", caller, name, what, range, shown (v));
endfunction

%!function x = tone (f, amps, SR, n)
%!  x = zeros (n, 1);
%!  for h = 1:numel (amps)
%!    x += amps(h) * sin (2 * pi * h * f * (0:n-1)' / SR);
%!  endfor
%!endfunction

%!test
%! ## A tone whose second harmonic is the strongest partial: the pick is
%! ## the fundamental, not the strongest candidate.
%! SR = 22050;
%! x = tone (220, [0.3 1 0.5 0.4 0.3], SR, SR);
%! [f0, t] = pitch_track (x, SR);
%! assert (numel (f0), numel (t));
%! assert (median (f0), 220, 220 * (2 ^ (10/1200) - 1));
%! [P, G] = pitchtrack_kernel (instfreq_spectrogram (x, 2048, 256, SR), ...
%!                            nthargout (2, @instfreq_spectrogram, x, 2048, 256, SR), ...
%!                            SR / 2048, 54, 60, 4000, 5000);
%! [~, k] = max (G);
%! assert (median (P(sub2ind (size (P), k, 1:columns (P)))), 440, 5);

%!test
%! ## Silence is unvoiced; a rest between two notes too.
%! SR = 22050;
%! x = [tone(330, [1 0.5 0.3], SR, SR/2); zeros(SR/2, 1); tone(440, [1 0.5 0.3], SR, SR/2)];
%! [f0, t] = pitch_track (x, SR);
%! assert (all (isnan (f0(t > 0.6 & t < 0.9))));
%! assert (median (f0(t > 0.1 & t < 0.4)), 330, 2);
%! assert (median (f0(t > 1.1 & t < 1.4)), 440, 2);
%! assert (all (isnan (pitch_track (zeros (SR, 1), SR))));

%!test
%! ## The octave-jump guard: a frame or two where the fundamental fades
%! ## keeps the pitch; without the guard it jumps to the octave.
%! SR = 22050; n = SR;
%! x = tone (200, [1 1 0.2 0.6], SR, n);
%! tt = (0:n-1)' / SR;
%! dip = 0.5 * (1 - cos (2 * pi * min (max ((tt - 0.4) / 0.2, 0), 1)));
%! x -= dip .* (0.97 * sin (2 * pi * 200 * tt) + 0.2 * sin (2 * pi * 600 * tt));
%! [f0, t] = pitch_track (x, SR);
%! g0 = pitch_track (x, SR, "guard", 0);
%! assert (all (abs (f0(! isnan (f0)) - 200) < 3));
%! assert (any (abs (g0 - 400) < 5));

%!test
%! ## Integer samples are scaled as audioread scales them, on every path, so
%! ## that the track of an int16 recording is that of its doubles; "mix" is
%! ## the mean of the channels.
%! SR = 22050;
%! y = [tone(220, [1 0.5 0.3], SR, SR), tone(330, [1 0.5], SR, SR)] / 4;
%! x = int16 (round (y * 32768));
%! d = double (x) / 32768;
%! assert (pitch_track (x(:,1), SR), pitch_track (d(:,1), SR));
%! [f0, ~, score] = pitch_track (x, SR, "channel", 2);
%! [g0, ~, gscore] = pitch_track (d, SR, "channel", 2);
%! assert (f0, g0);
%! assert (score, gscore);
%! assert (pitch_track (x, SR, "channel", "mix"), pitch_track (mean (d, 2), SR));
%! assert (pitch_track (uint8 (round (y(:,1) * 100) + 128), SR),
%!         pitch_track (round (y(:,1) * 100) / 128, SR));
%! assert (pitch_track (single (y(:,1)), SR), pitch_track (double (single (y(:,1))), SR));

%!test
%! ## A NaN sample leaves the frames that hold it unvoiced, and the warning
%! ## says which.
%! SR = 22050;
%! x = tone (330, [1 0.5 0.3], SR, SR);
%! x(10000) = NaN;
%! lastwarn ("");
%! evalc ("[f0, t] = pitch_track (x, SR);");
%! [msg, id] = lastwarn ();
%! assert (id, "midikit:nan_samples");
%! k = find (isnan (f0));
%! assert (numel (k), 8);
%! assert (msg, sprintf ("pitch_track: 8 frames (at %.2f to %.2f s) hold NaN or Inf samples: they are left unvoiced",
%!                       t(k([1 end]))));

%!error <pitch_track: "voicing" must be a share of the largest harmonic sum, from 0 to 1 \(it is 2\)> pitch_track (tone (220, 1, 8000, 8000), 8000, "voicing", 2)
%!error <pitch_track: "harmonics" must be a whole number, at least 1 \(it is 0\)> pitch_track (tone (220, 1, 8000, 8000), 8000, "harmonics", 0)
%!error <pitch_track: "range" must be \[LOW HIGH\] in Hz with 0 < LOW < HIGH \(it is 100\)> pitch_track (zeros (4096, 1), 8000, "range", 100)
%!error <pitch_track: the "range" starts at 5000 Hz, at or above SR / 2 \(4000 Hz\)> pitch_track (zeros (4096, 1), 8000, "range", [5000 6000])
%!error <pitch_track: "guard" must be a share of the best harmonic sum \(0: no guard\), from 0 to 1> pitch_track (zeros (4096, 1), 8000, "guard", -1)
%!error <pitch_track: "tolerance" must be a number of cents, above 0 and at most 600 \(it is 0\)> pitch_track (zeros (4096, 1), 8000, "tolerance", 0)
%!error <pitch_track: SR must be the sample rate in Hz> pitch_track (8000, zeros (4096, 1))
%!error <pitch_track: X looks transposed: 2 rows of 4096 samples> pitch_track (zeros (2, 4096), 8000)
%!error <pitch_track: X has 2 channels \(columns\): choose one, or "mix" for their mean, with "channel"> pitch_track (zeros (4096, 2), 8000)
%!error <pitch_track: "window" must be a whole number of samples, at least 1> pitch_track (zeros (4096, 1), 8000, "window", -1)
%!error <unknown option 'speed'> pitch_track (zeros (4096, 1), 8000, "speed", 1)
%!error <"range" must be> pitch_track (zeros (4096, 1), 8000, "range", [100 50])

%!demo
%! ## A glide from 200 to 300 Hz with its second harmonic strongest.
%! SR = 22050; n = (0:SR-1)'; f = 200 + 100 * n / SR;
%! ph = 2 * pi * cumsum (f) / SR;
%! x = 0.4 * sin (ph) + sin (2 * ph) + 0.3 * sin (3 * ph);
%! [f0, t] = pitch_track (x, SR);
%! printf ("%.2f s: %.1f Hz\n", [t(1:10:end); f0(1:10:end)]);
