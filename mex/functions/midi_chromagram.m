% -*- texinfo -*-
% @deftypefn  {} {@var{C} =} midi_chromagram (@var{N}, @var{t})
% @deftypefnx {} {@var{C} =} midi_chromagram (@var{N}, @var{t}, @var{name}, @var{value}, @dots{})
% Chromagram of a score: the weight of the notes sounding at each frame time, per pitch class.
%
% @var{N} holds the notes as @code{midi_notes} gives them, one row per
% note, @code{[onset offset channel key velocity @dots{}]}, times in
% seconds; @var{t} holds the frame times in seconds, increasing, as
% @code{audio_chromagram} gives them, so that the two chromagrams of a
% piece and its recording can be compared frame by frame.  A note sounds
% in frame @var{j} when @code{onset <= t(j) < offset}, and adds its weight
% @code{velocity / 127} to the row of its key's pitch class.  Rows of
% @var{N} with more columns (the track) are read the same.
%
% Options (name, value pairs):
% @table @asis
% @item "start"
% "A" (default): row 1 is A, as @code{audio_chromagram} orders them (A,
% A#, B, C, @dots{}, G#); "C": row 1 is C
% @item "drums"
% false (default): the notes of channel 10, whose keys name drums and not
% pitches, are left out; true: they count like the others
% @item "harmonics"
% K (default 1): each note adds its first K harmonics, harmonic h (at h
% times the fundamental, the pitch class of @code{key + 12*log2 (h)}
% rounded to a semitone) with weight @code{0.6^(h-1)} times the note's, as
% the partials of an instrument fold into a recording's chromagram
% @item "decay"
% tau in seconds (default Inf, none): a note's weight falls as
% @code{exp (-(t - onset) / tau)} while it sounds, as a plucked or struck
% string's does
% @item "release"
% r in seconds (default 0, none): after its offset a note goes on sounding
% for five times r, its weight falling as @code{exp (-(t - offset) / r)},
% as an instrument's sound dies away after the key is let go
% @item "normalize"
% false (default): plain sums; true: each frame (column) divided by its
% largest value, frames without weight left at 0, as
% @code{audio_chromagram}'s option does
% @end table
%
% @var{C} is 12 x numel (@var{t}).
%
% Example: the score's and the recording's chromagrams side by side.
% @example
% N = midi_notes ("song.mid");
% [Ca, offset, t] = audio_chromagram (x, SR, "normalize", true);
% Cm = midi_chromagram (N, t - t(1) + N(1,1), "normalize", true);
% @end example
% @seealso{midi_notes, audio_chromagram, align_midi_audio}
% @end deftypefn

% SPDX-License-Identifier: MIT
function C = midi_chromagram (N, t, varargin)
  if (nargin < 2)
    print_usage ();
  endif
  me = "midi_chromagram";
  if (! (isnumeric (N) && isreal (N) && ismatrix (N) && (columns (N) >= 5 || isempty (N))))
    error ("%s: N must be the notes as midi_notes gives them, one row [onset offset channel key velocity ...] per note",
           me);
  endif
  if (! (isnumeric (t) && isreal (t) && isvector (t) || isempty (t)))
    error ("%s: T must be a vector of frame times in seconds", me);
  endif
  o = options_of (me, struct ("start", "A", "drums", false, "harmonics", 1, "decay", Inf,
                              "normalize", false, "release", 0), varargin);
  check_flag (me, "drums", o.drums);
  check_flag (me, "normalize", o.normalize);
  K = o.harmonics;
  if (! (isnumeric (K) && isreal (K) && isscalar (K) && K == fix (K) && K >= 1 && K <= 64))
    error ("%s: \"harmonics\" must be a whole number of harmonics from 1 to 64", me);
  endif
  tau = o.decay;
  if (! (isnumeric (tau) && isreal (tau) && isscalar (tau) && tau > 0))
    error ("%s: \"decay\" must be a time in seconds above 0 (Inf: none)", me);
  endif
  tr = o.release;
  if (! (isnumeric (tr) && isreal (tr) && isscalar (tr) && isfinite (tr) && tr >= 0))
    error ("%s: \"release\" must be a time in seconds, 0 or more (0: none)", me);
  endif
  t = double (t(:)');
  if (! all (isfinite (t)) || any (diff (t) <= 0))
    error ("%s: T must hold finite frame times that increase", me);
  endif
  F = numel (t);
  C = zeros (12, F);
  if (isempty (N) || F == 0)
    return;
  endif
  N = double (N);
  if (! all (isfinite (N(:, 1:5)(:))))
    error ("%s: N must hold finite onsets, offsets, channels, keys and velocities", me);
  endif
  if (! o.drums)
    N = N(N(:,3) != 10, :);
  endif
  ## The frames of each note: from the first t >= onset to the last t < offset.
  first = below (t, N(:,1)) + 1;
  last = below (t, N(:,2) + 5 * tr);
  n = max (last - first + 1, 0);
  keep = n > 0;
  if (! any (keep))
    return;
  endif
  N = N(keep, :);
  first = first(keep);
  n = n(keep);
  ## One row per note and frame it sounds in.
  note = repelem ((1:rows (N))', n(:))(:);
  frame = (1:sum (n))' - repelem (cumsum (n(:)) - n(:), n(:))(:) + repelem (first(:), n(:))(:) - 1;
  w = N(note, 5) / 127;
  tt = t(frame)';
  if (isfinite (tau))
    w .*= exp (-(min (tt, N(note, 2)) - N(note, 1)) / tau);
  endif
  if (tr > 0)
    after = tt >= N(note, 2);
    w(after) .*= exp (-(tt(after) - N(note(after), 2)) / tr);
  endif
  h = 1:K;
  hw = 0.6 .^ (h - 1);
  shift = round (12 * log2 (h));
  base = 9;                               # key 69 (A4) in row 1
  if (strcmpi (o.start, "C"))
    base = 0;
  endif
  for k = 1:K
    row = mod (N(note, 4) + shift(k) - base, 12) + 1;
    C += accumarray ([row, frame], hw(k) * w, [12, F]);
  endfor
  if (o.normalize)
    m = max (C, [], 1);
    m(m == 0) = 1;
    C ./= m;
  endif
endfunction

## How many of the increasing times T lie below each X.
function n = below (t, x)
  n = lookup (t, x);
  at = n >= 1;
  n(at) -= t(n(at))(:) == x(at);
endfunction

%!test
%! ## One note per class, rows from A or from C; drums left out unless asked.
%! N = [0 1 1 60 127 1; 0.5 2 1 64 127 1; 0 3 10 36 127 2];
%! t = 0:0.5:2.5;
%! C = midi_chromagram (N, t, "start", "C");
%! assert (C(1,:), [1 1 0 0 0 0]);              # C4 sounds from 0 to 1 s
%! assert (C(5,:), [0 1 1 1 0 0]);              # E4 from 0.5 to 2 s
%! assert (sum (C(:)), 5);
%! Ca = midi_chromagram (N, t);
%! assert (Ca, C([10:12, 1:9], :));             # row 1 is A
%! Cd = midi_chromagram (N, t, "start", "C", "drums", true);
%! assert (Cd(1,:), [2 2 1 1 1 1]);             # key 36 is a C too

%!test
%! ## Velocity, harmonics (the third is a fifth up), decay, release, normalize.
%! N = [0 1 1 69 64 1];
%! t = [0 0.5 0.9 1.0 1.2];
%! C = midi_chromagram (N, t, "harmonics", 3);
%! assert (C(1,1:3), (1 + 0.6) * 64 / 127 * [1 1 1], 1e-12);   # A and its octave
%! assert (C(8,1:3), 0.36 * 64 / 127 * [1 1 1], 1e-12);        # E, the fifth
%! assert (C(:,4:5), zeros (12, 2));
%! C = midi_chromagram (N, t, "decay", 0.5, "release", 0.1);
%! assert (C(1,1:3), 64 / 127 * exp (-[0 0.5 0.9] / 0.5), 1e-12);
%! assert (C(1,4:5), 64 / 127 * exp (-1 / 0.5) * exp (-[0 0.2] / 0.1), 1e-12);
%! C = midi_chromagram ([N; 0 1 1 72 127 1], t, "normalize", true);
%! assert (max (C(:,1:3)), [1 1 1]);
%! assert (C(:,5), zeros (12, 1));

%!test
%! ## No notes, or notes outside the frames: all zero.
%! assert (midi_chromagram (zeros (0, 6), 0:0.1:1), zeros (12, 11));
%! assert (midi_chromagram ([5 6 1 60 100 1], 0:0.1:1), zeros (12, 11));

%!error <N must be the notes> midi_chromagram (ones (3, 4), 0:1)
%!error <T must hold finite frame times that increase> midi_chromagram ([0 1 1 60 100 1], [0 0.2 0.1])
%!error <"harmonics" must be a whole number> midi_chromagram ([0 1 1 60 100 1], 0:1, "harmonics", 0)
%!error <"decay" must be a time> midi_chromagram ([0 1 1 60 100 1], 0:1, "decay", -1)
%!error <unknown option> midi_chromagram ([0 1 1 60 100 1], 0:1, "colour", 1)

%!demo
%! ## A C major chord and then an A minor one, rows from C.
%! N = [0 1 1 60 100 1; 0 1 1 64 100 1; 0 1 1 67 100 1; 1 2 1 57 100 1; 1 2 1 60 100 1; 1 2 1 64 100 1];
%! C = midi_chromagram (N, 0.25:0.5:1.75, "start", "C")
