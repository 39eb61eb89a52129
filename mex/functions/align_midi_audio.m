% -*- texinfo -*-
% @deftypefn  {} {[@var{A}, @var{map}] =} align_midi_audio (@var{file}, @var{x}, @var{SR})
% @deftypefnx {} {[@var{A}, @var{map}, @var{P}, @var{info}] =} align_midi_audio (@var{N}, @var{x}, @var{SR}, @var{name}, @var{value}, @dots{})
% Align a score (a MIDI file or its notes) with a recording of it: the notes in the recording's time.
%
% @var{file} is a MIDI file, read with @code{midi_notes}, or @var{N} its
% notes as @code{midi_notes} gives them; @var{x} is the recording (a
% vector, or one channel per column with @qcode{"channel"}), @var{SR} its
% sample rate in Hz.
%
% How: the chromagram of the recording (@code{audio_chromagram}, frames
% 5.8 ms apart) and the chromagram the notes make at the same frame times
% (@code{midi_chromagram}, with three harmonics, a decay, a release and the
% analysis window's blur; drums, left out of the pitch classes, as a faint
% noise in all of them) are compared by their cosine.  Given as a file, the
% score also tells its instruments and its sustain pedal (controller 64):
% the notes of organs, bowed strings, winds and synthesizer leads and pads
% (programs 16-23, 40-44 and 48-95 counted from 0) do not decay, and a note
% let go while the pedal is down sounds on until the pedal is let up or its
% key is struck again; notes given as @var{N} decay as a piano's and have
% no pedal.  The features compared, in two parts of equal weight, are
% each frame's classes less its median one, with an extra row for
% silence, so that silence matches silence, and the onsets of the notes
% (the rises of the chromagram, per class), which pin each note to its
% start, with a row for the onsets of all the notes, drums too: the
% recording's spectral flux (23 ms windows, less a floor, so that a held
% note dying away shows no onsets) against the score's onsets weighted by
% velocity, which sees a note struck again where its class sounds on; a
% frame whose onsets are below a quarter of a loud frame's reads mostly
% as no onset.  The score begins as long before its first note as the
% recording is silent before its first sound (up to a second).  The
% cheapest path through the cost matrix (@code{align_path_kernel}) is
% found at 46 ms frames, then again at 5.8 ms within 370 ms of it.  The
% time map goes through the cells of the fine path reached by a diagonal
% step.  Last, the notes struck together move to a clear peak
% of the flux within 25 ms of their mapped onset, when it is the only
% peak within 50 ms.
%
% Accuracy, measured by @code{bench/align_bench.m} on 29 files of a corpus
% (piano pieces, melodies with accompaniment, ensemble pieces): each is
% copied with another tempo map (25 % faster or slower every two bars, two
% ritardandos, a held pause), rendered by timidity, and the original file
% (given as the file) aligned with the rendering; errors of the onsets of
% all the notes but the drums, over the whole rendering and over an
% excerpt (40 % of it from 30 % on, in the subsequence mode; its notes
% struck 0.1 s or more before its end):
% @multitable @columnfractions .34 .11 .11 .11 .11 .11 .11
% @headitem file @tab median (ms) @tab <= 50 ms (%) @tab <= 100 ms (%) @tab excerpt: median @tab <= 50 ms @tab <= 100 ms
% @item @code{01-ClairDeLaLune} @tab 3.3 @tab 99.0 @tab 99.0 @tab 2.8 @tab 98.9 @tab 98.9
% @item @code{04-FrereJacques} @tab 3.8 @tab 97.8 @tab 99.6 @tab 4.2 @tab 100.0 @tab 100.0
% @item @code{02-LavendersBlue} @tab 4.3 @tab 97.7 @tab 97.7 @tab 4.1 @tab 85.0 @tab 85.0
% @item @code{01-StartWithMiddleC} @tab 6.6 @tab 82.4 @tab 84.9 @tab 6.3 @tab 97.1 @tab 100.0
% @item @code{04-ClairDeLaLune} @tab 3.4 @tab 99.0 @tab 99.0 @tab 2.8 @tab 98.9 @tab 98.9
% @item @code{05-ChordOfFMajor} @tab 4.1 @tab 93.0 @tab 97.1 @tab 3.9 @tab 98.8 @tab 98.8
% @item @code{bwv772} @tab 1.9 @tab 99.8 @tab 100.0 @tab 1.9 @tab 100.0 @tab 100.0
% @item @code{105} @tab 3.3 @tab 99.7 @tab 99.8 @tab 3.7 @tab 99.8 @tab 100.0
% @item @code{104} @tab 3.6 @tab 99.3 @tab 100.0 @tab 3.6 @tab 99.6 @tab 100.0
% @item @code{insper} @tab 4.5 @tab 93.9 @tab 98.2 @tab 5.1 @tab 95.3 @tab 97.3
% @item @code{lively} @tab 4.3 @tab 91.0 @tab 98.3 @tab 5.3 @tab 90.1 @tab 96.2
% @item @code{7} @tab 2.9 @tab 98.0 @tab 99.2 @tab 3.0 @tab 97.1 @tab 99.2
% @item @code{12} @tab 7.6 @tab 87.0 @tab 87.0 @tab 10.7 @tab 78.3 @tab 87.0
% @item @code{18} @tab 2.6 @tab 99.2 @tab 99.2 @tab 2.5 @tab 99.6 @tab 99.6
% @item @code{jingle} @tab 4.9 @tab 87.5 @tab 87.5 @tab 1328.4 @tab 25.0 @tab 25.0
% @item @code{fanfare} @tab 9.4 @tab 87.5 @tab 100.0 @tab - @tab - @tab -
% @item @code{test2} @tab 4.7 @tab 97.1 @tab 98.7 @tab 3.9 @tab 96.5 @tab 97.3
% @item @code{mosey_along_redfarn} @tab 1.8 @tab 99.9 @tab 100.0 @tab 2.2 @tab 100.0 @tab 100.0
% @item @code{the_hobo_redfarn} @tab 2.8 @tab 100.0 @tab 100.0 @tab 2.8 @tab 100.0 @tab 100.0
% @item @code{boogi_marabi_redfarn} @tab 1.9 @tab 99.6 @tab 99.8 @tab 1.9 @tab 99.5 @tab 99.5
% @item @code{5432gone_redfarn} @tab 3.4 @tab 96.5 @tab 98.6 @tab 3.6 @tab 98.3 @tab 98.8
% @item @code{be_sharp_bw_redfarn} @tab 2.2 @tab 99.4 @tab 99.8 @tab 2.1 @tab 99.2 @tab 99.6
% @item @code{coconut_run2} @tab 4.2 @tab 99.1 @tab 99.8 @tab 3.5 @tab 100.0 @tab 100.0
% @item @code{midnight_snow_run} @tab 3.4 @tab 96.5 @tab 99.6 @tab 3.0 @tab 97.3 @tab 99.7
% @item @code{run_for_your_life} @tab 2.1 @tab 98.9 @tab 99.9 @tab 2.0 @tab 99.5 @tab 100.0
% @item @code{train_filled_with_cash} @tab 1.8 @tab 98.3 @tab 98.3 @tab 1.7 @tab 97.6 @tab 97.6
% @item @code{tttheme2} @tab 7.7 @tab 95.8 @tab 98.3 @tab 8.4 @tab 97.1 @tab 99.1
% @item @code{ultimate_run} @tab 1.9 @tab 96.2 @tab 100.0 @tab 2.7 @tab 98.8 @tab 99.6
% @item @code{wood_whistles} @tab 3.0 @tab 98.9 @tab 99.9 @tab 3.5 @tab 98.1 @tab 99.6
% @item all 29439 notes @tab 2.9 @tab 98.1 @tab 99.3 @tab 3.0 @tab 98.4 @tab 99.3
% @end multitable
% The goal of a median of 20 ms, 95 % within 50 ms and 99 % within 100 ms
% is met on fifteen files, whole and as an excerpt: the melodies with
% their accompaniment @code{04-FrereJacques} (piano and guitar) and
% @code{104} (flute, guitar, violin), @code{bwv772} (harpsichord),
% @code{105} and @code{18} (piano), @code{7} and nine ensemble pieces.
% The rest lose most where a held pause or the closing ritardando falls on
% a chord or a figure repeated unchanged (the path slips by a repeat, up to
% a second, as in @code{01-StartWithMiddleC}), where a quiet accompaniment
% alone plays on through a held pause, and, as excerpts, in short pieces
% whose bars repeat.  Reproduce with
% @code{octave-cli --eval "addpath ('bench'); align_bench ('build/plain', '', @{@}, 'accuracy')"}
% from the repository.
%
% Options (name, value pairs):
% @table @asis
% @item "subsequence"
% false (default): the recording holds the whole score; true: the
% recording is an excerpt, matched whole to a part of the score, which
% the path finds; notes outside that part get NaN times
% @item "steps"
% the weights of the steps (1,1), (1,0) and (0,1) (default [1 1.5 1.5],
% which favours a tempo near the score's where frames look alike, as in
% held chords), as @code{align_path_kernel} takes them; [2 1 1] favours no
% tempo
% @item "fine"
% true (default) for the second, finer pass; false for the 46 ms path only
% @item "refine"
% true (default): onsets moved to a clear peak of the flux nearby, as
% above; false: the onsets as the map gives them
% @item "channel"
% the column of @var{x} to use, or "mix", as @code{audio_chromagram} takes it
% @end table
%
% @var{A} is @var{N} with its onsets and offsets (columns 1 and 2) in the
% recording's seconds.  @var{map} (K x 2) is the time map, MIDI seconds in
% column 1 against recording seconds in column 2, both increasing: read
% it with @code{interp1 (map(:,1), map(:,2), s)}; before its first and
% after its last point a time moves as the nearest point does.  @var{P} is
% the fine path, rows of [score frame, recording frame]; @var{info} holds
% what it was found from:
% @table @code
% @item t, ts
% the frame times of the recording and the score (seconds, 5.8 ms apart)
% @item C, Cm
% the two chromagrams at those frames (12 rows, from A)
% @item X, Y, coarse, tsc, tc, cost
% the features of the first pass over 46 ms frames (28 rows: the shaped
% classes of the score and of the recording and silence, then their
% onsets, the onsets of all notes and silence), the first path through
% them, their frame times, and
% its cost; that pass's cost matrix is @code{1 - X' * Y} with the columns
% scaled to unit length
% @end table
%
% Example: a recording and its score, the notes' times in the recording.
% @example
% [x, SR] = audioread ("take.wav");
% [A, map] = align_midi_audio ("song.mid", x, SR);
% A(1:5, 1:2)                       % onsets and offsets in the recording
% @end example
% @seealso{midi_notes, audio_chromagram, midi_chromagram, align_path_kernel}
% @end deftypefn

% SPDX-License-Identifier: MIT
function [A, map, P, info] = align_midi_audio (score, x, SR, varargin)
  if (nargin < 3)
    print_usage ();
  endif
  me = "align_midi_audio";
  o = options_of (me, struct ("subsequence", false, "steps", [1 1.5 1.5], "fine", true, "refine", true, "channel", []),
                  varargin);
  check_flag (me, "subsequence", o.subsequence);
  check_flag (me, "fine", o.fine);
  check_flag (me, "refine", o.refine);
  prog = pedal = zeros (0, 3);
  if (ischar (score))
    [N, T] = midi_notes (score);
    [prog, pedal] = score_controls (score, T);
  elseif (isnumeric (score) && isreal (score) && ismatrix (score) && (columns (score) >= 5 || isempty (score)))
    N = double (score);
  else
    error ("%s: the score must be a MIDI file name or notes as midi_notes gives them", me);
  endif
  pitched = N(:,3) != 10;
  if (! any (pitched))
    error ("%s: the score has no pitched notes (channel 10 holds drums only) to align", me);
  endif
  steps = o.steps;
  if (! (isnumeric (steps) && isreal (steps) && numel (steps) == 3 && all (steps > 0 & isfinite (steps))))
    error ("%s: \"steps\" must be three weights, each positive and finite", me);
  endif

  ## The recording: frames 5.8 ms apart.
  G = 8;                                     # fine frames in a coarse one
  H = max (1, round (0.0058 * SR));
  W = min (2048, 2 ^ nextpow2 (0.05 * SR));   # 93 ms at 22050 Hz, 64 ms at 8 kHz
  [C, ~, t] = audio_chromagram (x, SR, "hop", H, "window", W, "channel", o.channel);
  hop = H / SR;
  F = columns (C);

  ## The score at the same spacing, from as long before its first note as
  ## the recording is silent before its first sound (at most a second: a
  ## longer lead of silence only has to be passed over) to after its last
  ## note has died away.  Silence the recording lacks would have to be
  ## matched to its first notes, and a path through it may take them along.
  ## The first frames of both then stand for the same moment: the
  ## recording's first frame lies half a window after its first sample.
  xs = samples_of (me, x, SR, o.channel, "\"channel\"", "align_midi_audio (score, x, SR, ...)");
  last = max (N(:,2)) + 0.5;
  first = min (N(:,1)) - min (1, sound_start (xs, H) / SR) + t(1);
  ts = t(1) + (floor ((first - t(1)) / hop):ceil ((last - t(1)) / hop)) * hop;
  Cm = score_chroma (sustained (N, pedal), ts, W / SR, held_notes (N, prog));

  ## Both in one form: each frame less its median class, so that the
  ## classes that stand out count; a row for silence.  Its length, against
  ## a loud frame's: a twentieth for the classes, a quarter for the onsets,
  ## so that the small rises within held notes read as no onset.
  Quiet = 0.05;
  Still = 0.25;
  Y = shaped (C);
  X = shaped (Cm);
  ## The first pass: the classes and their onsets.
  Xo = onsets_of_score (N, ts);
  Yo = onsets_of_audio (Y);
  ## A row for the onsets of all the notes: the recording's spectral flux,
  ## which sees a note struck again in a class that sounds on (held
  ## chords, a pedal), where the chroma hardly rises.
  Xo = vertcat (Xo, 1.4 * scaled_to (Xo, brief (hits_of_score (N, ts))));
  flux = flux_of (xs, SR, t, H);
  Yo = vertcat (Yo, 1.4 * scaled_to (Yo, brief (flux)));
  ## Each part of unit length: the cost is the mean of their two cosines.
  Yc = vertcat (unit (silence_row (pool (Y, G), Quiet)), unit (silence_row (pool (Yo, G), Still)));
  Xc = vertcat (unit (silence_row (pool (X, G), Quiet)), unit (silence_row (pool (Xo, G), Still)));
  sub = {};
  if (o.subsequence)
    sub = {"subsequence"};
  endif
  [Pc, cost] = align_path_kernel (Xc, Yc, steps, sub{:});
  M = columns (X);
  if (o.fine)
    B = band_of (Pc, G, M, F, 8, o.subsequence);
    Xf = vertcat (unit (silence_row (X, Quiet)), unit (silence_row (Xo, Still)));
    Yf = vertcat (unit (silence_row (Y, Quiet)), unit (silence_row (Yo, Still)));
    P = align_path_kernel (Xf, Yf, steps, "band", B, sub{:});
    tsp = ts;
    tp = t;
  else
    P = Pc;
    tsp = ts(1:G:end)(1:columns (Xc)) + (G - 1) / 2 * hop;
    tp = t(1:G:end)(1:columns (Yc)) + (G - 1) / 2 * hop;
  endif

  ## The map: the cells a diagonal step reaches, and the path's ends.
  d = [true; diff(P(:,1)) > 0 & diff(P(:,2)) > 0];
  d(end) = true;
  q = P(d, :);
  keep = [true; diff(q(:,1)) > 0 & diff(q(:,2)) > 0];
  map = [tsp(q(keep,1))(:), tp(q(keep,2))(:)];
  A = N;
  A(:,1) = mapped (map, N(:,1), o.subsequence);
  A(:,2) = mapped (map, N(:,2), o.subsequence);
  if (o.refine)
    p = find (N(:,3) != 10);
    A(p,1) = refined (A(p,1), N(p,1), flux, t);
    A(p,2) = max (A(p,2), A(p,1));
  endif
  if (nargout >= 4)
    info = struct ("t", t, "ts", ts, "C", C, "Cm", Cm, "coarse", Pc, "X", Xc, "Y", Yc,
                   "tc", t(1:G:end)(1:columns (Yc)) + (G - 1) / 2 * hop,
                   "tsc", ts(1:G:end)(1:columns (Xc)) + (G - 1) / 2 * hop, "cost", cost);
  endif
endfunction

## The score's chromagram as the recording's would look: three harmonics, a
## decay while a note is held (none for the instruments whose tone is held,
## HELD) and a release after it, drums (channel 10) as a faint noise in
## every class, all blurred by the analysis window.
function Cm = score_chroma (N, ts, window, held)
  Cm = midi_chromagram (N(! held, :), ts, "harmonics", 3, "decay", 0.5, "release", 0.1);
  if (any (held))
    Cm += midi_chromagram (N(held, :), ts, "harmonics", 3, "release", 0.1);
  endif
  drums = N(N(:,3) == 10, :);
  if (! isempty (drums))
    hits = [drums(:,1), drums(:,1) + 0.1, ones(rows (drums), 1), 60 * ones(rows (drums), 1), drums(:,5)];
    Cm += 0.3 * repmat (sum (midi_chromagram (hits, ts, "decay", 0.05), 1) / 12, 12, 1);
  endif
  hop = ts(2) - ts(1);
  n = max (1, round (window / hop));
  w = hanning (n)';
  Cm = conv2 (Cm, w / sum (w), "same");
endfunction

## The notes whose instrument holds its tone while the key is down (organs,
## bowed strings, brass, reeds, pipes, synthesizer leads and pads: programs
## 16-23, 40-44, 48-95 counted from 0), by the program in force on their
## channel at their onset (PROG: rows [seconds channel program]; none: a
## piano's).
function held = held_notes (N, prog)
  held = false (rows (N), 1);
  for ch = unique (prog(:,2))'
    e = prog(prog(:,2) == ch, :);
    on = find (N(:,3) == ch);
    k = lookup (e(:,1), N(on,1) + 1e-9);
    p = zeros (numel (on), 1);
    p(k > 0) = e(k(k > 0), 3);
    held(on) = (p >= 16 & p <= 23) | (p >= 40 & p <= 44) | (p >= 48 & p <= 95);
  endfor
endfunction

function Y = shaped (C)
  Y = max (0, C - median (C, 1));
endfunction

## How many samples of X come before its first sound: the start of the
## first block of H whose RMS reaches a hundredth of a loud block's.
function s = sound_start (x, H)
  n = floor (numel (x) / H);
  e = sqrt (sum (reshape (x(1:n*H), H, n) .^ 2, 1) / H);
  k = find (e > 0.01 * loud (e, 90), 1);
  s = 0;
  if (! isempty (k))
    s = (k - 1) * H;
  endif
endfunction

## The Pth percentile of the positive values of V, NaN when there are none.
function p = loud (v, P)
  v = v(v > 0);
  p = NaN;
  if (! isempty (v))
    p = prctile (v(:), P);
  endif
endfunction

## Sums of G frames.
function A = pool (C, G)
  F = columns (C);
  n = ceil (F / G);
  C(:, end+1:n*G) = 0;
  A = reshape (sum (reshape (C, rows (C), G, n), 2), rows (C), n) / G;
endfunction

## A constant row, K times a loud frame's length: frames of silence (or
## nearly) then point alike, and away from frames that hold notes.
function X = silence_row (X, K)
  n = sqrt (sum (X .^ 2, 1));
  s = loud (n, 90);
  if (isnan (s))
    s = 1;
  endif
  X = [X; K * s * ones(1, columns (X))];
endfunction

function U = unit (X)
  n = sqrt (sum (X .^ 2, 1));
  n(n == 0) = 1;
  U = X ./ n;
endfunction

## The note onsets of the score, per pitch class (three harmonics, drums in
## every class), each fading over some 50 ms.
function O = onsets_of_score (N, ts)
  F = numel (ts);
  hop = ts(2) - ts(1);
  O = zeros (12, F);
  f = round ((N(:,1) - ts(1)) / hop) + 1;
  ok = f >= 1 & f <= F;
  p = ok & N(:,3) != 10;
  for h = 1:3
    row = mod (N(p,4) + round (12 * log2 (h)) - 9, 12) + 1;
    O += accumarray ([row, f(p)], 0.6 ^ (h - 1) * N(p,5) / 127, [12 F]);
  endfor
  dr = ok & N(:,3) == 10;
  O += 0.3 * repmat (accumarray (f(dr), N(dr,5) / 127, [F 1])', 12, 1);
  O = fade (O);
endfunction

## The score's note onsets in one row, velocity-weighted.
function o = hits_of_score (N, ts)
  F = numel (ts);
  hop = ts(2) - ts(1);
  f = round ((N(:,1) - ts(1)) / hop) + 1;
  ok = f >= 1 & f <= F;
  o = accumarray (f(ok), N(ok,5) / 127, [F 1])';
endfunction

## The recording's spectral flux: the rises of the log magnitude, summed
## over the bins, from 23 ms windows centred at the frame times T (evenly
## spaced, H samples apart), less its running median and a fifth of its
## 95th percentile: the log magnitude lifts the faint, and the flux of a
## held note dying away would otherwise match the score's onsets.  In
## single precision and in blocks of frames.
function o = flux_of (x, SR, t, H)
  n = 2 ^ nextpow2 (0.023 * SR);
  F = numel (t);
  K = ceil (n / H);                          # blocks of H samples in a window
  s0 = round (t(1) * SR) - n / 2;            # the first window's first sample, from 0
  x = [zeros(max (0, -s0), 1); x(max (1, s0 + 1):end)];
  need = (F + K) * H;
  x(end+1:need) = 0;
  x = single (x(1:need));
  w = single (hanning (n));
  o = zeros (1, F);
  prev = [];
  for a = 1:4096:F
    b = min (F, a + 4095);
    m = b - a + 1;
    B = reshape (x((a - 1) * H + 1:(b + K - 1) * H), H, []);
    Fr = zeros (K * H, m, "single");
    for k = 1:K
      Fr((k - 1) * H + 1:k * H, :) = B(:, k:k + m - 1);
    endfor
    Z = fft (Fr(1:n, :) .* w);
    L = log (1 + 1000 * abs (Z(1:n/2+1, :)));
    if (isempty (prev))
      prev = L(:,1);
    endif
    o(a:b) = sum (max (0, diff ([prev, L], 1, 2)), 1);
    prev = L(:,end);
  endfor
  o = max (0, o - movmedian (o, 41));
  p = loud (o, 95);
  if (p > 0)
    o = max (0, o - 0.2 * p);
  endif
endfunction

## Onsets S (recording seconds, NaN where unknown) moved to the nearest
## clear peak of the flux O at the frame times T within 25 ms, alike for
## the notes struck together in the score (SCORE, their score onsets).
## A peak is clear at a fifth of the flux's 95th percentile.
function s = refined (s, score, o, t)
  k = find (o(2:end-1) > o(1:end-2) & o(2:end-1) >= o(3:end) & o(2:end-1) > 0.2 * prctile (o, 95)) + 1;
  if (isempty (k))
    return;
  endif
  tp = t(k)(:);
  [~, first, g] = unique (round (score * 1e4), "first");
  m = s(first);
  ok = find (isfinite (m));
  j = lookup (tp, m(ok));
  lo = max (j, 1);
  hi = min (j + 1, numel (tp));
  near = tp(lo);
  far = abs (tp(hi) - m(ok)) < abs (near - m(ok));
  near(far) = tp(hi(far));
  ## Only a peak with no other within 50 ms of the mapped time.
  others = lookup (tp, m(ok) + 0.05) - lookup (tp, m(ok) - 0.05);
  move = abs (near - m(ok)) <= 0.025 & others == 1;
  shift = zeros (size (m));
  shift(ok(move)) = near(move) - m(ok(move));
  s += shift(g);
endfunction

## Row R scaled so that its loud frames are as long as those of the
## onset block O.
function r = scaled_to (O, r)
  n = sqrt (sum (O .^ 2, 1));
  a = loud (n, 95);
  b = loud (r, 95);
  if (isnan (a) || isnan (b))
    return;
  endif
  r = r * a / b;
endfunction

## The rises of the recording's shaped chromagram, each fading alike.
function O = onsets_of_audio (Y)
  O = fade (max (0, [zeros(rows (Y), 1), diff(Y, 1, 2)]));
endfunction

function O = fade (O)
  O = filter (1, [1 -0.9], O, [], 2);
endfunction

## A fade over some 10 ms: the flux is sharp where a note begins, and a
## longer tail would let the path place the onsets late.
function O = brief (O)
  O = filter (1, [1 -0.3], O, [], 2);
endfunction

## The band of the fine pass: R coarse frames on either side of the coarse
## path, in fine frames, never going back.
function B = band_of (Pc, G, M, F, R, subsequence)
  Fc = max (Pc(:,2));
  lo = accumarray (Pc(:,2), Pc(:,1), [Fc 1], @min);
  hi = accumarray (Pc(:,2), Pc(:,1), [Fc 1], @max);
  jc = min (floor ((0:F-1) / G) + 1, Fc);
  B = [max(1, (lo(jc)' - 1 - R) * G + 1); min(M, (hi(jc)' + R) * G)];
  B = cummax (B, 2);
  if (! subsequence)
    B(1,1) = 1;
    B(2,end) = M;
  endif
endfunction

## Times through the map; outside it, as its nearest point moves (NaN in
## the subsequence mode, where the recording holds only the part mapped).
function y = mapped (map, s, subsequence)
  y = NaN (size (s));
  if (rows (map) == 1)
    inside = s == map(1,1);
    y(inside) = map(1,2);
  else
    inside = s >= map(1,1) & s <= map(end,1);
    y(inside) = interp1 (map(:,1), map(:,2), s(inside));
  endif
  if (! subsequence)
    below = s < map(1,1);
    y(below) = s(below) - map(1,1) + map(1,2);
    above = s > map(end,1);
    y(above) = s(above) - map(end,1) + map(end,2);
  endif
endfunction

%!test
%! ## A scale played 1.5 times as slow, after half a second of silence, each
%! ## tone let go over 20 ms as an instrument's (a cut would click): the
%! ## notes land where they sound.
%! SR = 8000;
%! N = [(0:7)' * 0.4, (0:7)' * 0.4 + 0.35, ones(8, 1), [60 62 64 65 67 69 71 72]', 100 * ones(8, 1), ones(8, 1)];
%! x = zeros (round (6 * SR), 1);
%! for i = 1:8
%!   n = (0:round (0.525 * SR) - 1)';
%!   f = 440 * 2 ^ ((N(i,4) - 69) / 12);
%!   s = round ((0.5 + 0.6 * (i - 1)) * SR);
%!   x(s + n + 1) += sin (2*pi*f*n/SR) .* exp (-n / SR / 0.3) .* min (1, (numel (n) - n) / (0.02 * SR));
%! endfor
%! [A, map] = align_midi_audio (N, x, SR);
%! truth = 0.5 + 0.6 * (0:7)';
%! assert (max (abs (A(:,1) - truth)) < 0.05);
%! assert (all (diff (map) > 0));
%! assert (columns (map), 2);

%!test
%! ## A silent recording leaves the notes where they are; a tone after half a
%! ## second of silence takes its note there (the lead-in as long as the
%! ## silence, the first frames of both at the same moment).
%! N = [0 1 1 60 100 1];
%! [A, map] = align_midi_audio (N, zeros (8000, 1), 8000);
%! assert (A, N);
%! assert (all (diff (map) > 0));
%! x = [zeros(4000, 1); 0.3 * sin(2*pi*261.63*(0:7999)'/8000)];
%! A = align_midi_audio (N, x, 8000);
%! assert (abs (A(1,1) - 0.5) < 0.02);

%!error <MIDI file name or notes> align_midi_audio ({1}, zeros (8000, 1), 8000)
%!error <no pitched notes> align_midi_audio ([0 1 10 36 100 1], zeros (8000, 1), 8000)
%!error <"refine" must be true or false> align_midi_audio ([0 1 1 60 100 1], zeros (8000, 1), 8000, "refine", 2)
%!error <"steps" must be three weights> align_midi_audio ([0 1 1 60 100 1], zeros (8000, 1), 8000, "steps", [1 0 1])

%!demo
%! ## Two notes, the second late in the recording: the map bends.
%! SR = 8000; n = (0:SR/2-1)';
%! x = [sin(2*pi*261.63*n/SR); zeros(SR/2, 1); sin(2*pi*392*n/SR)] .* 0.5;
%! N = [0 0.5 1 60 100 1; 0.5 1 1 67 100 1];
%! [A, map] = align_midi_audio (N, x, SR);
%! printf ("score onsets %s s; in the recording %s s\n", mat2str (N(:,1)', 3), mat2str (A(:,1)', 3));
