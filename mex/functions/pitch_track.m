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
% partial it finds in each frame (neighbouring bins whose frequencies agree
% within @qcode{"bins"} bin widths, SR / window, make one partial): the
% candidates.  The strongest candidate
% alone is often not the fundamental (on violin and harpsichord sounds it is
% the second harmonic in about a fifth of the frames), so each frame is
% picked by this rule:
% @enumerate
% @item Every candidate inside the @qcode{"range"} whose magnitude is at
% least a tenth of the frame's strongest is a possible fundamental p.
% @item Its harmonic sum adds the magnitudes of the frame's candidates
% (those of at least a hundredth of its strongest) that lie within @qcode{"tolerance"} cents of a whole multiple h p,
% h = 1 to @qcode{"harmonics"}, the even multiples' share counting at most
% @qcode{"even"} times the odd ones': the fundamental collects all its
% partials, its second harmonic only the even ones, and a subharmonic (the
% octave below a note, or a note still ringing an octave below a new one)
% little more than the even ones.
% @item The pick is the possible fundamental with the largest sum.  Where a
% new note begins (the frame's total candidate magnitude is at least
% @qcode{"onset"} times that of the frame one window earlier), the
% candidates' gains over that frame are summed the same way, and when the
% best of these lies an octave above the pick it becomes the pick.
% @item Elsewhere the pick may not jump an octave (up or down, within 100
% cents) from the previous frame's pitch without cause: when a candidate
% inside the range, however weak, lies within 100 cents of the previous
% pitch and its whole sum (even multiples not capped) is at least
% @qcode{"guard"} times the pick's, it is kept instead.
% @item A frame is voiced when its pick's sum is at least @qcode{"voicing"}
% times the largest sum of the whole signal, and the samples within an
% eighth of a window of its centre have at least @qcode{"centre"} times the
% mean power of the whole window (a window that holds a note's end or the
% next one's start around a rest), and its sum is at least @qcode{"decay"}
% times the largest of the half second up to it (a note's release dies
% faster than the note sustains); other frames get NaN.
% @item The same rules pick a second track from a window of
% @qcode{"short"} samples centred on each frame's centre.  Where a voiced
% frame's two picks lie more than 50 cents apart, its long window spans a
% note change or an attack: a run of at most @qcode{"settle"} such frames
% takes the pitch of the voiced frame right after it, where the new note
% has settled, and a longer run is left unvoiced.
% @item Where the pitch changes by more than 50 cents, the voiced frames
% from the first rise of energy (the long window's sum of G above 1.05
% times that of a window earlier) among the six frames before the change
% take the new pitch: a bowed or blown note reaches its pitch a few frames
% after it begins.
% @item With @qcode{"smooth"}, a frame more than 50 cents off both its
% neighbours, which lie within 50 cents of each other, takes the median of
% the three.
% @end enumerate
%
% Options (name, value pairs):
% @table @asis
% @item "window", "hop"
% window and hop in samples (default 2048 and 256)
% @item "range"
% lowest and highest fundamental in Hz, [LOW HIGH] with 0 < LOW < HIGH
% (HIGH may be Inf) and LOW below @code{SR / 2} (default [60 2000])
% @item "band"
% the partials handed to the harmonic sum, [LOW HIGH] in Hz with 0 < LOW,
% LOW at most the range's low end and LOW < HIGH < Inf; the kernel ramps
% them in from 0.9 LOW to LOW and out from HIGH to HIGH + 1000 (default
% [LOW max(3000, 1.5 HIGH)] of the @qcode{"range"})
% @item "bins"
% the kernel's tolerance in bin widths, above 0 and at most 16 (default 2)
% @item "harmonics"
% harmonics summed, a whole number of at least 1 (default 16)
% @item "tolerance"
% cents between a candidate and a multiple, above 0 and at most 600
% (default 50)
% @item "even"
% cap of the even multiples' share, as a ratio to the odd ones', 0 or more
% (Inf: no cap) (default 1.3)
% @item "onset"
% rise of the frame's magnitude over one window that marks a new note,
% above 1 (Inf: never) (default 2)
% @item "guard"
% octave-jump guard, from 0 (switched off) to 1 (default 0.8)
% @item "voicing"
% share of the largest sum that a voiced frame needs, from 0 (every frame
% with a candidate) to 1 (only the frame of the largest sum) (default 0.02)
% @item "centre"
% share of the window's mean power that the samples around the centre of a
% voiced frame need, from 0 (no such test) to 1 (default 0.3)
% @item "decay"
% share of the largest sum of the last half second that a voiced frame
% needs, from 0 (no such test) to 1 (default 0.32)
% @item "short"
% the second, shorter window in samples, a whole number from 0 (no second
% track) to the window (default @code{round (53 W / 64)}, 1696)
% @item "settle"
% the longest run of frames whose two picks disagree that takes the next
% frame's pitch, a whole number of at least 0 (default 1)
% @item "smooth"
% true or false: a voiced frame more than 50 cents off both its voiced
% neighbours, which agree within 50 cents, takes the median of the three
% (default true)
% @item "channel"
% the column of @var{x} to analyse, or "mix" for the mean of the columns
% @end table
%
% The defaults come from single-channel melodies of the MIDI corpus
% rendered by timidity with freepats as piano, violin, clarinet and
% distorted guitar (@code{bench/pitch_track_bench.m}, which prints per
% melody and sound, and pooled, the figures below and those of essentia.js's
% pitch trackers on the same frames).  Frame j (from 0) is centred at
% (j H + W / 2) / SR with the default window W = 2048 and hop H = 256; it
% counts as a note frame when its centre lies in a note (of several, the
% latest-starting one is the truth), and scores within 50 cents of it or a
% whole number of octaves off; a voiced frame whose centre lies in no note
% is a false alarm.  Pooled over eight melodies and the four sounds, 93.4 %
% of the voiced note frames are within 50 cents and 0.6 % octaves off,
% 90.2 % of the note frames are voiced and 14.9 % of the others; per melody
% and sound from 81.9 % (fast arpeggios on clarinet) to 99.7 % within 50
% cents, in about 0.65 s per minute of 22050 Hz audio.
% essentia.js's PredominantPitchMelodia on the same frames: 90.3 %, 1.2 %,
% 80.8 % and 27.6 %.  The benchmark
% also prints the time the track takes per minute of audio.  From the
% repository, with the modules and programs built in build/NAME:
% @example
% octave-cli --eval "addpath('bench'); pitch_track_bench('build/NAME')"
% @end example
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
% frames and at what times.  The signal is analysed in blocks of frames, so
% that the memory the call needs beyond its results and the signal does
% not grow with the signal's length (about 30 MB with the defaults).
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
  o = options_of (me, struct ("window", 2048, "hop", 256, "range", [60 2000], "harmonics", 16,
                  "tolerance", 50, "bins", 2, "band", [], "even", 1.3, "onset", 2,
                  "guard", 0.8, "voicing", 0.02, "centre", 0.3, "decay", 0.32, "short", [], "settle", 1, "smooth", true, "channel", []), varargin);
  ## The chosen channel or mix as doubles block by block: an integer, single
  ## or multi-channel X converted whole would take 8 bytes a sample.
  [x, pick] = samples_of (me, x, SR, o.channel, "\"channel\"", "pitch_track (x, SR, ...)");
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
  share (me, "bins", o.bins, 0, 16, false, "a number of bins");
  share (me, "even", o.even, 0, Inf, true, "a ratio to the odd harmonics' sum");
  share (me, "onset", o.onset, 1, Inf, false, "a ratio of magnitudes (Inf: never)");
  share (me, "guard", o.guard, 0, 1, true, "a share of the best harmonic sum (0: no guard)");
  share (me, "voicing", o.voicing, 0, 1, true, "a share of the largest harmonic sum");
  share (me, "centre", o.centre, 0, 1, true, "a share of the frame's mean power");
  share (me, "decay", o.decay, 0, 1, true, "a share of the recent largest harmonic sum");
  band = o.band;
  if (isempty (band))
    band = [lo, max(3000, 1.5 * hi)];  # higher partials add more noise than pitch
  endif
  if (! (isnumeric (band) && isreal (band) && numel (band) == 2 && band(1) > 0 && band(2) > band(1)
         && isfinite (band(2)) && band(1) <= lo))
    error ("%s: \"band\" must be [LOW HIGH] in Hz with 0 < LOW <= the range's low end and LOW < HIGH < Inf (it is %s)",
           me, shown (band));
  endif
  W = o.window;
  check_whole (me, "\"window\"", W, 1, Inf, "samples");
  if (isempty (o.short))
    o.short = round (53 * W / 64);
  endif
  check_whole (me, "\"short\"", o.short, 0, W, "samples");
  check_whole (me, "\"settle\"", o.settle, 0, Inf, "frames");
  if (! ((islogical (o.smooth) || isnumeric (o.smooth)) && isscalar (o.smooth) && any (o.smooth == [0 1])))
    error ("%s: \"smooth\" must be true or false (it is %s)", me, shown (o.smooth));
  endif
  H = o.hop;
  check_whole (me, "\"hop\"", H, 1, Inf, "samples");
  top = band(2);
  K = min (floor (W / 2) + 1, ceil ((top + 1000) * W / SR) + 1);
  check_whole (me, "K", K, 0, W, "bins");
  N = rows (x);
  if (N < W)
    error ("%s: X has %d samples, fewer than one window (%d)", me, N, W);
  endif
  F = floor ((N - W) / H) + 1;
  t = ((0:F - 1) * H + W / 2) / SR;
  ## The signal in blocks of frames, so that memory does not grow with its
  ## length. Block samples start at a multiple of the hop and overlap by
  ## W - H; blocks of a whole number of instfreq_kernel's fft groups give
  ## the very frames of one whole call (as in audio_chromagram).
  group = max (1, floor (2^23 / (48 * W)));
  per = group * max (1, floor (2^24 / (24 * K * group)));   # I and S of a block: 16 MB
  f0 = NaN (1, F);
  score = zeros (1, F);
  energy = zeros (1, F);
  quiet = false (1, F);
  hit = false (F, 1);
  span = 2 ^ (o.tolerance / 1200);
  d = max (1, round (W / H));
  L = max (1, round (W / 8));
  ## What the rules read across a block's start: the previous frame's
  ## pitch, the last D frames' G (for the rise over one window earlier;
  ## the energies are kept whole) and the running sum of squares.
  prev = NaN;
  tail = [];
  f0s = NaN (1, F);                    # the short window's picks
  energy2 = zeros (1, F);
  prev2 = NaN;
  tail2 = [];
  ebase = 0;
  for f1 = 1:per:F
    f2 = min (f1 + per - 1, F);
    s0 = (f1 - 1) * H;
    k0 = max (s0 - 1, 0);               # the centre rule may read one sample back
    last = min (N, max ((f2 - 1) * H + W, f2 * H));   # the next block's k0 too
    xe = pick (k0 + 1:last);
    xb = xe(s0 - k0 + 1:(f2 - 1) * H + W - k0);
    [I, S] = instfreq_kernel (xb, W, W, H, SR, K);
    if (! all (isfinite (S(1,:))))
      ## Frame f covers samples (f - 1) * H + 1 to (f - 1) * H + W.
      bad = find (! isfinite (xb)) + s0;
      first = max (ceil ((bad - W) / H) + 1, f1);
      lastf = min (floor ((bad - 1) / H) + 1, f2);
      for k = find (first <= lastf)'
        hit(first(k):lastf(k)) = true;
      endfor
    endif
    ## One bin of tolerance splits many rendered partials into runs too short
    ## to count, the fundamental's among them.
    [P, G] = pitchtrack_kernel (I, S, o.bins * SR / W, 0.9 * band(1), band(1), top, top + 1000);
    clear I S;
    energy(f1:f2) = full (sum (G, 1));
    if (isempty (tail))
      tail = sparse (rows (G), d);
    endif
    [f0(f1:f2), score(f1:f2), prev] = picks (P, G, tail, prev, f1, energy, d, span, lo, hi, o);
    tail = [tail, G];
    tail = tail(:,end - d + 1:end);
    clear P G;
    if (o.short > 0)
      ## The short window centred where the long one is: a frame that
      ## spans a note change reads otherwise in the two.
      W2 = o.short;
      k = floor ((W - W2) / 2);
      [I2, S2] = instfreq_kernel (xb(k + 1:end - (W - W2 - k)), W, W2, H, SR, K);
      [P2, G2] = pitchtrack_kernel (I2, S2, o.bins * SR / W2, 0.9 * band(1), band(1), top, top + 1000);
      clear I2 S2;
      energy2(f1:f2) = full (sum (G2, 1));
      d2 = max (1, round (W2 / H));
      if (isempty (tail2))
        tail2 = sparse (rows (G2), d2);
      endif
      [f0s(f1:f2), ~, prev2] = picks (P2, G2, tail2, prev2, f1, energy2, d2, span, lo, hi, o);
      tail2 = [tail2, G2];
      tail2 = tail2(:,end - d2 + 1:end);
      clear P2 G2;
    endif
    clear xb;
    if (o.centre > 0)
      v = xe;
      v(! isfinite (v)) = 0;             # those frames are unvoiced already
      e = cumsum ([ebase; v .^ 2]);      # e(k - k0 + 1): the squares of samples 1 to k
      clear v;
      c = (f1 - 1:f2 - 1) * H + floor (W / 2);
      whole = (e(c + W - floor (W / 2) + 1 - k0) - e(c - floor (W / 2) + 1 - k0)) / W;
      near = (e(min (c + L, N) + 1 - k0) - e(max (c - L, 0) + 1 - k0)) / (2 * L);
      quiet(f1:f2) = near < o.centre * whole;
      if (f2 < F)
        ebase = e(f2 * H - 1 + 1 - k0);
      endif
      clear e;
    endif
    clear xe;
  endfor
  nan_frames_warning (me, hit, t, "they are left unvoiced");
  f0(score < o.voicing * max ([score 0]) | score == 0) = NaN;
  if (o.decay > 0 && F > 0)
    ## A release dies far faster than a note sustains: a frame far below
    ## the loudest of the last half second is a note's tail.
    back = max (1, round (0.5 * SR / H));
    ## The running maximum by doubling spans: movmax would build a matrix of
    ## BACK + 1 rows and one column per frame (36 MB for twenty minutes).
    recent = score;                    # the maximum of the last GOT frames
    got = 1;
    while (2 * got <= back + 1)
      recent(got+1:end) = max (recent(got+1:end), recent(1:end-got));
      got *= 2;
    endwhile
    if (got < back + 1)
      k = back + 1 - got;
      recent(k+1:end) = max (recent(k+1:end), recent(1:end-k));
    endif
    f0(score < o.decay * recent) = NaN;
  endif
  if (o.centre > 0 && F > 0)
    ## A window still holding the end of a note, or already the start of
    ## the next, while its centre lies in a rest: the samples around the
    ## centre are far quieter than the window's mean.
    f0(quiet) = NaN;
  endif
  if (o.short > 0)
    ## Where the two windows disagree, the long one spans a change (or a
    ## note's attack): a run of at most SETTLE such frames takes the pitch
    ## of the voiced frame right after it, where the note has settled; a
    ## longer run is left unvoiced.
    odd = isfinite (f0) & ! (abs (log2 (f0 ./ f0s)) < 50 / 1200);
    k = diff ([false, odd, false]);
    a = find (k == 1);
    b = find (k == -1) - 1;
    for r = 1:numel (a)
      if (b(r) - a(r) < o.settle && b(r) < F && isfinite (f0(b(r) + 1)))
        f0(a(r):b(r)) = f0(b(r) + 1);
      else
        f0(a(r):b(r)) = NaN;
      endif
    endfor
  endif
  if (F > 0)
    ## A bowed note reaches its pitch a few frames after it begins: the
    ## voiced frames from a rise of energy up to six frames before a change
    ## of pitch take the new pitch.
    c = 1200 * log2 (f0);
    for q = find (abs (diff (c)) > 50) + 1
      a = max (q - 6, d + 1);
      j = find (energy(a:q-1) > 1.05 * energy((a:q-1) - d), 1);
      if (! isempty (j))
        r = a + j - 1:q - 1;
        r = r(isfinite (f0(r)));
        f0(r) = f0(q);
      endif
    endfor
  endif
  if (o.smooth > 0 && F > 2)
    ## A lone frame off both its neighbours, which agree, is an outlier.
    c = 1200 * log2 (f0);
    j = 2:F - 1;
    k = j(abs (c(j-1) - c(j+1)) < 50 & abs (c(j) - c(j-1)) > 50);
    if (! isempty (k))
      f0(k) = median ([f0(k-1); f0(k); f0(k+1)], 1);
    endif
  endif
endfunction

## The picks and sums of the frames J0 to J0 + columns (P) - 1 from their
## candidates P, G; TAIL is G of the D frames before J0 (0 before the
## first), PREV the pitch of the frame before J0.
function [f0, score, prev] = picks (P, G, tail, prev, j0, energy, d, span, lo, hi, o)
  F = columns (P);
  f0 = NaN (1, F);
  score = zeros (1, F);
  ## What each candidate gained over the frame one window earlier (the
  ## nearest bins there: partials drift); a new note is what rose.
  before = [tail, G(:,1:max (F - d, 0))];
  before = before(:,1:F);
  before = max (before, max ([before(2:end,:); zeros(1, F)], [zeros(1, F); before(1:end-1,:)]));
  rise = max (G - before, 0);
  clear before;
  ## Every frame's candidates at once, frame by frame. Partials below a
  ## hundredth of the frame's strongest change no sum much and cost time.
  live = G > 0 & G >= 0.01 * max (G, [], 1);
  at = find (live);
  allp = full (P(at));
  allg = full (G(at));
  allr = full (rise(at));
  clear rise;
  count = full (sum (live, 1))';
  first = cumsum ([1; count]);
  clear live P G;
  fr = repelem ((1:F)', count);
  top = zeros (F, 1);
  top(count > 0) = accumarray (fr, allg, [], @max)(count > 0);
  inside = allp >= lo & allp <= hi;
  ok = inside & allg >= 0.1 * top(fr);
  ## The possible fundamentals: every candidate inside the range (the
  ## guard may keep a weak one).
  cf = fr(inside);
  cv = allp(inside);
  cok = ok(inside);
  M = numel (cv);
  all_h = odd = rall = rodd = zeros (M, 1);
  ## Pairs (candidate, possible fundamental) of one frame, a few hundred
  ## frames at a time to bound memory.
  cfirst = [1; 1 + cumsum(accumarray (cf, 1, [F 1]))];
  step = 256;
  for a = 1:step:F
    b = min (a + step - 1, F);
    cols = (cfirst(a):cfirst(b+1) - 1)';
    if (isempty (cols))
      continue;
    endif
    n = count(cf(cols));
    col = repelem (cols, n);
    row = repelem (first(cf(cols)), n) + (0:sum (n) - 1)' - repelem (cumsum ([0; n(1:end-1)]), n);
    ratio = allp(row) ./ cv(col);
    h = round (ratio);
    q = ratio ./ h;                    # Inf where h is 0
    near = q > 1 / span & q < span & h <= o.harmonics;
    isodd = near & mod (h, 2) == 1;
    z = cols(1) - 1;
    c = col - z;
    m = numel (cols);
    all_h(cols) = accumarray (c, allg(row) .* near, [m 1]);
    odd(cols) = accumarray (c, allg(row) .* isodd, [m 1]);
    rall(cols) = accumarray (c, allr(row) .* near, [m 1]);
    rodd(cols) = accumarray (c, allr(row) .* isodd, [m 1]);
  endfor
  ## A note an octave up over one still ringing fills the lower one's even
  ## harmonics only: capping them by its odd ones keeps it from winning.
  sums = odd + min (all_h - odd, o.even * odd);
  rsum = rodd + min (rall - rodd, o.even * rodd);
  ## The best possible one of each frame (the first of equals), and the one
  ## that rose most.
  [m, has] = best_of (sums, cok, cf, F);
  [up, ~] = best_of (rsum, cok, cf, F);
  J = j0 + (1:F)' - 1;
  onset = false (F, 1);
  k = J > d;
  onset(k) = energy(J(k)) > o.onset * energy(J(k) - d);
  ## Over a note still ringing, the new one is what rose: when that is
  ## the octave above the pick, it is the pick.
  k = find (has & onset);
  k = k(rsum(up(k)) > 0 & abs (log2 (cv(up(k)) ./ cv(m(k))) - 1) < 100 / 1200);
  m(k) = up(k);
  ## The pick, frame after frame, under the octave guard. It can only act
  ## where the pick lies an octave from the previous frame's pitch, and a
  ## frame it changes makes the next one's previous pitch another: those
  ## frames alone are visited, in order.
  f = NaN (F, 1);
  f(has) = cv(m(has));
  pick = m;
  if (o.guard > 0 && F > 0)
    p = [prev; f(1:end-1)];
    k = find (has & ! onset);
    k = k(abs (abs (log2 (cv(m(k)) ./ p(k))) - 1) < 100 / 1200);
    last = 0;
    for j = k'
      if (j <= last)
        continue;
      endif
      while (j <= F && has(j))
        if (j == 1)
          pj = prev;
        else
          pj = f(j - 1);
        endif
        mj = m(j);
        if (! isnan (pj) && ! onset(j) && abs (abs (log2 (cv(mj) / pj)) - 1) < 100 / 1200)
          ## Within a note the fundamental may fade for a while, its odd
          ## harmonics with it: here the whole sum, uncapped, decides.
          r = (cfirst(j):cfirst(j+1) - 1)';
          stay = r(abs (log2 (cv(r) / pj)) < 100 / 1200 & all_h(r) >= o.guard * all_h(mj));
          if (! isempty (stay))
            [~, s] = max (all_h(stay));
            mj = stay(s);
          endif
        endif
        pick(j) = mj;
        f(j) = cv(mj);
        last = j;
        if (f(j) == cv(m(j)))
          break;                       # the next frame's previous pitch is as assumed
        endif
        j++;
      endwhile
    endfor
  endif
  f0 = f';
  score(has) = sums(pick(has));
  if (F > 0)
    prev = f0(F);
  endif
endfunction

## Per frame the index of the largest V among the rows where OK (frames in
## rising order in FR), the first of equals; HAS where a frame has one.
function [m, has] = best_of (v, ok, fr, F)
  m = zeros (F, 1);
  k = find (ok);
  if (isempty (k))
    has = false (F, 1);
    return;
  endif
  [~, s] = sortrows ([fr(k), -v(k)]);
  k = k(s);
  firsts = [true; diff(fr(k)) != 0];
  m(fr(k(firsts))) = k(firsts);
  has = m > 0;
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
%! ## Fewer frames than one window or half a second holds.
%! [f0, t] = pitch_track (tone (330, [1 0.5 0.3], SR, 3000), SR);
%! assert (numel (f0), 4);
%! assert (f0, 330 * ones (1, 4), 2);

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
%! ## A quiet tone an octave below a note fills only the note's own
%! ## partials as its even harmonics: capped, they do not make it the pick.
%! SR = 22050;
%! x = 0.25 * tone (150, 1, SR, SR) + tone (300, 0.8 .^ (1:6), SR, SR);
%! f0 = pitch_track (x, SR);
%! assert (all (abs (f0(! isnan (f0)) - 300) < 3));
%! assert (any (abs (pitch_track (x, SR, "even", Inf) - 150) < 2));

%!test
%! ## A note change: only frames whose long window spans it read otherwise
%! ## with the short window; a run longer than "settle" is left unvoiced
%! ## (where the long window alone already reads the new note after the
%! ## rise of energy, it may keep the old one), a shorter one takes the new
%! ## note's pitch.
%! SR = 22050;
%! x = [tone(220, [1 0.5 0.3], SR, SR/2); tone(330, [1 0.5 0.3], SR, SR/2)];
%! [f0, t] = pitch_track (x, SR, "short", 1024);
%! g0 = pitch_track (x, SR, "short", 0);
%! d = find (! (f0 == g0 | (isnan (f0) & isnan (g0))));
%! assert (! isempty (d));
%! assert (all ((isnan (f0(d)) | abs (g0(d) - 330) < 2) & abs (t(d) - 0.5) < 1024 / SR));
%! f9 = pitch_track (x, SR, "short", 1024, "settle", 9);
%! assert (f9(d), 330 * ones (size (d)), 2);
%! assert (isequaln (pitch_track (x, SR, "short", 1024, "settle", 0), f0));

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
%!error <pitch_track: "short" must be a whole number of samples, from 0 to 1024 \(it is 2048\)> pitch_track (zeros (4096, 1), 8000, "window", 1024, "short", 2048)
%!error <pitch_track: "settle" must be a whole number of frames, at least 0 \(it is -1\)> pitch_track (zeros (4096, 1), 8000, "settle", -1)
%!error <unknown option 'speed'> pitch_track (zeros (4096, 1), 8000, "speed", 1)
%!error <"range" must be> pitch_track (zeros (4096, 1), 8000, "range", [100 50])

%!demo
%! ## A glide from 200 to 300 Hz with its second harmonic strongest.
%! SR = 22050; n = (0:SR-1)'; f = 200 + 100 * n / SR;
%! ph = 2 * pi * cumsum (f) / SR;
%! x = 0.4 * sin (ph) + sin (2 * ph) + 0.3 * sin (3 * ph);
%! [f0, t] = pitch_track (x, SR);
%! printf ("%.2f s: %.1f Hz\n", [t(1:10:end); f0(1:10:end)]);
