% -*- texinfo -*-
% @deftypefn  {} {[@var{C}, @var{offset}, @var{t}, @var{confidence}] =} audio_chromagram (@var{x}, @var{SR})
% @deftypefnx {} {[@var{C}, @var{offset}, @var{t}, @var{confidence}] =} audio_chromagram (@var{x}, @var{SR}, @var{name}, @var{value}, @dots{})
% Chromagram of an audio signal: twelve pitch classes per frame, the tuning offset and frame times.
%
% @var{x} is the signal (a vector, or one channel per column with the
% @qcode{"channel"} option), @var{SR} its sample rate in Hz.  Integer
% samples are scaled as @code{audioread} scales them (int8 to int64
% divided by 2^(bits-1), uint8 as @code{(x - 128) / 128}) and single ones
% taken as their values, so that the mask's floor for silence means the
% same for every class.  The signal's instantaneous-frequency spectrogram
% (@code{instfreq_spectrogram}) is masked with @code{chroma_mask}, which
% keeps the bins within 40 dB of the strongest of their frame, above
% silence and between 50 Hz and 5 kHz, and folded into pitch classes by
% @code{chroma_kernel}, whose tuning estimate then reads the partials of
% the notes rather than leakage and noise.
%
% Options (name, value pairs):
% @table @asis
% @item "window"
% window and transform length in samples (default 2048)
% @item "hop"
% hop in samples (default 256)
% @item "mask"
% true (default) to mask as above, false to give the kernel every bin
% @item "start"
% "A" (default): row 1 is A, as @code{chroma_kernel} orders them
% (A, A#, B, C, @dots{}, G#); "C": row 1 is C (C, C#, @dots{}, B)
% @item "normalize"
% false (default): plain sums of magnitudes; true: each frame (column)
% divided by its largest value, frames without weight left at 0
% @item "offset"
% a tuning offset in semitones to use instead of the estimate
% @item "channel"
% the column of @var{x} to analyse, or "mix" for the mean of the columns
% @item "partials"
% how strongly the bins that are partials of a lower note are down-weighted
% (a number from 0; default 0, off; 1.5 recommended, see below)
% @end table
%
% A note's 3rd, 5th, 6th and 7th partials fold into other classes than its
% own (a fifth, a major third, a fifth and a minor seventh above it), so
% that a lone note reads as a chord.  With @qcode{"partials"} @var{p} above
% 0, a bin that lies on one of those partials of a peak of its frame
% (within about a third of a semitone) keeps @code{max (0, 1 - @var{p}*r)}
% of its weight, r being the lower peak's share of the two: the faint
% partials of a strong note go, a note as strong as the peak below it keeps
% a quarter of its weight at 1.5, one ten times stronger 86 %.  The offset
% and @var{confidence} do not change, nor does any frame without such
% pairs.  Measured on timidity/freepats renderings (22050 Hz) of 8 corpus
% melodies, each on piano, violin, clarinet and distorted guitar, and the
% first minute of 4 corpus pieces without channel 10 (46.5 minutes),
% against the pitch classes of the notes sounding at each frame's centre,
% each of weight 1, over the frames where a note sounds: the mean cosine,
% and top-1 (the strongest class is one of them):
% @example
% "partials"          0      0.5    1      1.5    2      3
% all: cosine         0.788  0.830  0.864  0.881  0.887  0.891
%      top-1 (%)      87.3   89.1   89.4   89.4   89.4   89.5
% pieces: cosine      0.683  0.714  0.739  0.746  0.743  0.737
%         top-1 (%)   83.6   84.6   84.7   84.6   84.4   83.8
% @end example
% essentia.js's HPCP with 8 harmonics on the same frames: 0.726 and 78.8 %.
% Above 1.5 the melodies still gain and the pieces lose, where one note
% really sounds a twelfth or a seventeenth above another.  The weighting
% takes about a third more time (0.33 to 0.45 s per minute of audio).  The
% default stays 0, so that results computed before do not change.  The
% command that prints the figures (with a build in build/NAME; the
% sweep with @qcode{"sweep"} as a second argument):
% @example
% octave-cli --eval "addpath('bench'); chroma_accuracy_bench('build/NAME')"
% @end example
%
% @var{C} is 12 x F; @var{offset} the tuning offset in semitones (0 is in
% tune with A = 440 Hz; with the earlier interface of @code{chroma_kernel},
% which has none, NaN, and the @qcode{"offset"} option is refused);
% @var{t} (1 x F) the time of each frame's centre in seconds.
%
% @var{confidence} says how far @var{offset} can be trusted.  The offset
% is the most frequent deviation of the frequency estimates that the kernel
% is given (the bins the mask keeps) from the grid of pitch classes;
% @var{confidence} is the mean over those estimates of
% @code{cos (2*pi*(d - offset))}, d each one's deviation in semitones.  It
% is 1 when every estimate lies on the offset and near 0 when the
% deviations are spread evenly, as in noise or a drum-heavy mix: the
% histogram is then nearly flat, its fullest cell is chance, and the offset
% may be right or wrong, there is no telling.  For deviations spread
% normally about the offset with a standard deviation of s semitones it is
% @code{exp (-2*pi^2*s^2)}: 0.9 for 7 cents, 0.5 for 19 cents, 0.2 for 29
% cents.  Measured: 1.00 on a steady tone, 0.74 on synthetic chords of
% decaying harmonics, 0.09 on the same chords under louder drums, 0.01 on
% white noise; on in-tune timidity renderings of MIDI files (one minute
% each, so the offset should read 0), 0.41 on a piano piece whose offset
% reads +0.01, and 0.07 to 0.21 on three pieces with drums and one for
% harpsichord, whose offsets read 0, +0.06, +0.07 and -0.07.  Below about
% 0.3 take the offset as a guess, and pass one you trust with
% @qcode{"offset"}.  With a given offset, @var{confidence} is measured
% about that one (negative when most estimates lie nearer half a
% semitone from it); it is 0 when no bin carries an estimate (silence), and NaN with
% the earlier interface of @code{chroma_kernel}.  Asking for it takes a few
% percent more time.
%
% A NaN or Inf sample leaves every frame that holds it empty; the warning
% @qcode{"midikit:nan_samples"} says how many frames and at what times.
%
% Memory: the signal goes through @code{instfreq_spectrogram}'s computation
% in blocks of frames (about 680 with the default window: 16 MB of
% spectrogram each), not whole, so that besides @var{C} and @var{t} (104
% bytes per frame) a call needs some 30 MB whatever the signal's length,
% where the whole spectrogram takes 24 bytes per frame and bin.  Measured
% on 44.1 kHz audio with the defaults (@code{bench/audio_chromagram_memory.m}):
% 31 to 38 MB above what Octave held before the call on five minutes (5 MB
% of them the results; 1.6 GB in one spectrogram), 53 MB on twenty minutes
% (6.5 GB in one) and 88 to 94 MB on an hour (62 MB of results; 19 GB in
% one), taking 0.7 (five minutes) to 1.03 (an hour) times as long as in
% one spectrogram.  The results are those of one spectrogram of the whole
% signal, bit for bit, the offset estimated over the whole signal: each
% block is folded with the offset of the blocks read so far, and a block
% read with another offset than the final one is computed again; so is
% every block for the confidence when the offset settles late (noise),
% which takes up to twice the time.  An integer, single or multi-channel @var{x} is made doubles
% of one channel block by block too.  With the earlier interface of
% @code{chroma_kernel}, which takes no offset, the spectrogram is computed
% whole (and the samples made one column of doubles first).
%
% Example: the pitch class that dominates each frame, counted from C, and
% the offset only where it can be told from chance.
% @example
% [C, offset, t, confidence] = audio_chromagram (x, SR, "start", "C");
% [~, pc] = max (C);  pc -= 1;     % 0 = C, 1 = C#, ...
% if (confidence < 0.3)
%   offset = NaN;                  % a guess: do not report it
% endif
% @end example
% @seealso{chroma_mask, chroma_kernel, instfreq_spectrogram, chroma_picture}
% @end deftypefn

% SPDX-License-Identifier: MIT
function [C, offset, t, confidence] = audio_chromagram (x, SR, varargin)
  if (nargin < 2)
    print_usage ();
  endif
  me = "audio_chromagram";
  o = options_of (me, struct ("window", 2048, "hop", 256, "mask", true, "start", "A",
                  "normalize", false, "offset", [], "channel", [], "partials", 0),
                  varargin);
  ## The chosen channel or mix of X as doubles block by block: an integer,
  ## single or multi-channel X converted whole would take 8 bytes a sample.
  [x, pick] = samples_of (me, x, SR, o.channel, "\"channel\"", "audio_chromagram (x, SR, ...)");
  check_flag (me, "mask", o.mask);
  check_flag (me, "normalize", o.normalize);
  if (! (isempty (o.offset) || (isnumeric (o.offset) && isreal (o.offset) && isscalar (o.offset)
                                && isfinite (o.offset))))
    error ("%s: \"offset\" must be one finite number of semitones, or [] for the estimate (it is %s)",
           me, shown (o.offset));
  endif
  if (! (isnumeric (o.partials) && isreal (o.partials) && isscalar (o.partials)
         && isfinite (o.partials) && o.partials >= 0))
    error ("%s: \"partials\" must be one finite number, at least 0 (it is %s)", me, shown (o.partials));
  endif
  W = o.window;
  check_whole (me, "\"window\"", W, 1, Inf, "samples");
  if (current_kernel ())
    [C, offset, t, confidence] = blockwise (me, pick, rows (x), W, o, SR, nargout >= 4);
  else
    [C, offset, t, confidence] = whole (me, pick (1:rows (x)), W, o, SR, nargout >= 4);
  endif
  if (strcmpi (o.start, "C"))
    C = C([4:12, 1:3], :);
  endif
  if (o.normalize)
    m = max (C, [], 1);
    m(m == 0) = 1;
    C = C ./ m;
  endif
endfunction

function check_flag (caller, name, v)
  if (! ((islogical (v) || isnumeric (v)) && isscalar (v) && (v == 0 || v == 1)))
    error ("%s: \"%s\" must be true or false (it is %s)", caller, name, shown (v));
  endif
endfunction

## The whole signal in one spectrogram: for the earlier interface of
## chroma_kernel, which estimates its own offset in every call and takes
## none, so that blocks could not share one.
function [C, offset, t, confidence] = whole (me, x, W, o, SR, want)
  [I, S, t] = frames_of (me, x, W, o.hop, SR, floor (W / 2) + 1, {"\"window\"", "\"hop\"", "K"},
                         "they are left empty");
  A = abs (S);
  clear S;
  keep = [];
  if (o.mask)
    keep = mask_rule (I, A);           % chroma_mask's rule; I and A need no checks
    ## In place: I .* keep would fill a new matrix as large as I, which took
    ## a tenth of the whole call. The kernel ignores NaN entries as it does
    ## zeros, so C and the offset are the same.
    I(! keep) = 0;
  endif
  if (o.partials > 0)
    A = partial_weights (I, A, o.partials);
  endif
  [C, offset] = chroma_call (I, A, o.offset);
  confidence = [];
  if (want)
    confidence = agreement (estimates (I, o.mask, keep), offset);
  endif
endfunction

## F: the entries of I that carry an estimate (KEEP when masked).
function f = estimates (I, masked, keep)
  if (masked)
    f = I(keep);                       % all inside the band: positive and finite
  else
    f = nonzeros (I);
    f = f(f > 0 & isfinite (f));
  endif
endfunction

## The signal in blocks of frames, so that memory does not grow with its
## length (the whole spectrogram takes 24 bytes per frame and bin: 15 GB
## for an hour of 44.1 kHz audio). Block b's samples start at a multiple
## of the hop and overlap the next block's by W - H: instfreq_kernel gives
## exactly the frames of one call. Its frames go to fft in groups of a
## fixed count from the first frame of a call; blocks of a whole number of
## groups hand fft the very matrices of the whole call.
##
## The offset is that of the whole signal: the deviation histograms of the
## blocks (deviation_cells, as the kernel counts them) are added. Each
## block is folded at once with the offset of the histogram so far, which
## settles within seconds on music; a second pass refolds the blocks whose
## offset was not the final one. The confidence is a sum over the
## estimates in their order (Octave's sum and mean add in order): the
## estimates' positions are kept up to KEPT of them; beyond, the sums for
## the few fullest cells then are carried on, and only if the offset ends
## elsewhere does the second pass go over every block.
function [C, offset, t, confidence] = blockwise (me, pick, L, W, o, SR, want)
  H = o.hop;
  check_whole (me, "\"hop\"", H, 1, Inf, "samples");
  K = floor (W / 2) + 1;
  if (L < W)
    error ("%s: X has %d samples, fewer than one window (%d)", me, L, W);
  endif
  F = floor ((L - W) / H) + 1;
  t = ((0:F - 1) * H + W / 2) / SR;
  group = max (1, floor (2^23 / (48 * W)));       # instfreq_kernel's frames per fft call
  per = group * max (1, floor (2^24 / (24 * K * group)));   # I and S of a block: 16 MB
  nb = ceil (F / per);
  C = zeros (12, F);
  hit = false (F, 1);
  given = ! isempty (o.offset);
  alone = nb == 1 && ! given;         # the kernel estimates from the whole signal itself
  hist = zeros (101, 1);
  used = zeros (nb, 1);                # the offset each block was folded with
  KEPT = 2^20;
  kept = {};
  nkept = 0;
  cand = [];                           # offsets whose confidence sums are carried
  sums = [];
  n = 0;                               # the estimates the confidence averages
  for b = 1:nb
    [I, A, f, hit] = block (pick, b, per, F, W, H, SR, K, o, hit);
    if (alone)
      [C(:,1:F), offset] = chroma_kernel (I, A, 12);
      used(b) = offset;
    else
      if (given)
        used(b) = o.offset;
      else
        hist += deviation_cells (f);
        used(b) = fullest (hist);
      endif
      C(:,(b - 1) * per + 1:min (b * per, F)) = chroma_kernel (I, A, 12, used(b));
    endif
    clear I A;
    if (want)
      p = 12 * log2 (f / 27.5);
      n += numel (p);
      if (given)
        sums = sum ([sums; cos(2 * pi * (p - o.offset))]);
      elseif (isempty (cand))
        kept{end + 1} = p;
        nkept += numel (p);
        if (nkept > KEPT && b < nb)
          [~, order] = sort (hist, "descend");
          cand = (sort (order(1:4)) - 1) / 100 - 0.5;
          P = vertcat (kept{:});
          kept = {};
          sums = arrayfun (@(c) sum (cos (2 * pi * (P - c))), cand);
          clear P;
        endif
      else
        for j = 1:numel (cand)
          sums(j) = sum ([sums(j); cos(2 * pi * (p - cand(j)))]);
        endfor
      endif
    endif
  endfor
  if (given)
    offset = o.offset;
  elseif (! alone)
    offset = fullest (hist);
  endif
  redo = find (used != offset)';
  confidence = [];
  if (want)
    if (given)
      confidence = ratio (sums, n);
    elseif (isempty (cand))
      confidence = agreement (vertcat (kept{:}), offset, true);
    elseif (any (cand == offset))
      confidence = ratio (sums(cand == offset), n);
    else
      redo = 1:nb;
    endif
  endif
  sums = [];
  for b = redo
    [I, A, f] = block (pick, b, per, F, W, H, SR, K, o);
    if (used(b) != offset)
      C(:,(b - 1) * per + 1:min (b * per, F)) = chroma_kernel (I, A, 12, offset);
    endif
    clear I A;
    if (want && isempty (confidence))
      sums = sum ([sums; cos(2 * pi * (12 * log2 (f / 27.5) - offset))]);
      if (b == nb)
        confidence = ratio (sums, n);
      endif
    endif
  endfor
  nan_frames_warning (me, hit, t, "they are left empty");
endfunction

## The masked spectrogram of block B (I with the dropped bins at 0, and the
## weights A) and its estimates F; frames holding NaN or Inf samples marked
## in HIT.
function [I, A, f, hit] = block (pick, b, per, F, W, H, SR, K, o, hit)
  f0 = (b - 1) * per + 1;
  f1 = min (b * per, F);
  s0 = (f0 - 1) * H;
  xb = pick (s0 + 1:(f1 - 1) * H + W);
  [I, S] = instfreq_kernel (xb, W, W, H, SR, K);
  if (nargout >= 4 && ! all (isfinite (S(1,:))))
    ## As frames_of: frame f covers samples (f - 1) * H + 1 to (f - 1) * H + W.
    bad = find (! isfinite (xb)) + s0;
    first = max (ceil ((bad - W) / H) + 1, f0);
    last = min (floor ((bad - 1) / H) + 1, f1);
    for k = find (first <= last)'
      hit(first(k):last(k)) = true;
    endfor
  endif
  A = abs (S);
  clear S;
  keep = [];
  if (o.mask)
    keep = mask_rule (I, A);
    I(! keep) = 0;                     # in place, as in whole
  endif
  if (o.partials > 0)
    A = partial_weights (I, A, o.partials);
  endif
  f = estimates (I, o.mask, keep);
endfunction

## The offset chroma_kernel reads from histogram H: the first fullest cell.
function offset = fullest (h)
  [~, k] = max (h);
  offset = (k - 1) / 100 - 0.5;
endfunction

## The confidence from the sum S of its N terms, as mean divides.
function c = ratio (s, n)
  if (n == 0)
    c = 0;
  else
    c = s / n;
  endif
endfunction

## The earlier interface returns no offset when asked for two results.
function cur = current_kernel ()
  cur = true;
  try
    [~, ~] = chroma_kernel (440, 1, 12);
  catch
    cur = false;
  end_try_catch
endfunction

## F: the estimates chroma_kernel counts for its offset, the positive
## finite entries of I, each once. Their deviations from the class grid are
## taken on the circle, so the histogram's cell edges do not matter.
function c = agreement (f, offset, positions)
  if (isnan (offset))
    c = NaN;
  elseif (isempty (f))
    c = 0;
  elseif (nargin > 2 && positions)       # F holds 12 * log2 (f / 27.5)
    c = mean (cos (2 * pi * (f - offset)));
  else
    c = mean (cos (2 * pi * (12 * log2 (f / 27.5) - offset)));
  endif
endfunction

## The earlier interface of chroma_kernel returns no offset and takes none:
## its own messages tell it. A given offset cannot be honoured there.
function [C, offset] = chroma_call (I, A, given)
  offset = NaN;
  try
    if (isempty (given))
      [C, offset] = chroma_kernel (I, A, 12);
    else
      [C, offset] = chroma_kernel (I, A, 12, given);
    endif
  catch err
    if (isempty (regexp (err.message, "Exactly one output required|Wrong number of inputs", "once")))
      rethrow (err);
    endif
    if (! isempty (given))
      error ("audio_chromagram: the chroma_kernel of this build (the earlier interface) takes no \"offset\"");
    endif
    C = chroma_kernel (I, A, 12);
  end_try_catch
endfunction

%!test
%! ## A4 with two harmonics: class A, row 1 from A and row 10 from C.
%! SR = 22050; n = (0:SR-1)';
%! x = sin (2*pi*440*n/SR) + 0.5 * sin (2*pi*880*n/SR);
%! [C, offset, t] = audio_chromagram (x, SR);
%! [~, k] = max (sum (C, 2));
%! assert (k, 1);
%! if (! isnan (offset))
%!   assert (abs (offset) < 0.02);
%! endif
%! assert (t(1:2), [1024 1280] / SR);
%! [Cc] = audio_chromagram (x, SR, "start", "C", "normalize", true);
%! [~, k] = max (sum (Cc, 2));
%! assert (k, 10);
%! assert (max (Cc(:)), 1);

%!test
%! ## The mask: off, leakage of a strong tone spreads over every class.
%! SR = 22050; n = (0:SR-1)';
%! x = sin (2*pi*440*n/SR) + 1e-3 * randn (SR, 1);
%! C1 = audio_chromagram (x, SR);
%! C0 = audio_chromagram (x, SR, "mask", false);
%! share = @(C) sum (C(1,:)) / sum (C(:));
%! assert (share (C1) > 0.9);
%! assert (share (C0) < share (C1));
%! ## Silence has no weight anywhere.
%! assert (all (audio_chromagram (zeros (SR, 1), SR)(:) == 0));

%!test
%! ## A given offset is used as it is (the earlier interface refuses it).
%! SR = 8000; x = sin (2*pi*440*(0:SR-1)'/SR);
%! [~, est] = audio_chromagram (x, SR);
%! if (isnan (est))
%!   fail ('audio_chromagram (x, SR, "offset", 0.25)', "takes no");
%! else
%!   [~, o] = audio_chromagram (x, SR, "offset", 0.25);
%!   assert (o, 0.25);
%! endif

%!test
%! ## Integer samples are scaled as audioread scales them, on every path:
%! ## the chromagram of what audioread gives natively is that of what it
%! ## gives as doubles, for 8-, 16- and 24-bit files, one channel or two.
%! SR = 22050; n = (0:SR-1)';
%! y = [0.5 * sin(2*pi*440*n/SR), 0.3 * sin(2*pi*523.25*n/SR) + 1e-3 * randn(SR, 1)];
%! file = [tempname() ".wav"];
%! unwind_protect
%!   for bits = [8 16 24]
%!     audiowrite (file, y, SR, "BitsPerSample", bits);
%!     xn = audioread (file, "native");
%!     xd = audioread (file);
%!     assert (! isa (xn, "double"));
%!     for ch = {1, 2, "mix"}
%!       [Cn, on] = audio_chromagram (xn, SR, "channel", ch{1});
%!       [Cd, od] = audio_chromagram (xd, SR, "channel", ch{1});
%!       assert (Cn, Cd);
%!       assert (on, od);
%!     endfor
%!     assert (audio_chromagram (xn(:,1), SR), audio_chromagram (xd(:,1), SR));
%!   endfor
%! unwind_protect_cleanup
%!   unlink (file);
%! end_unwind_protect
%! ## int8, int32 and int64 by 2^7, 2^31 and 2^63, as int16 by 2^15;
%! ## single as its values.
%! v = round (y(:,1) * 100);
%! C = audio_chromagram (int16 (256 * v), SR);
%! assert (audio_chromagram (int8 (v), SR), C);
%! assert (audio_chromagram (int32 (v) * 2^24, SR), C);
%! assert (audio_chromagram (int64 (v) * 2^56, SR), C);
%! assert (audio_chromagram (single (y(:,1)), SR), audio_chromagram (double (single (y(:,1))), SR));

%!test
%! ## The floor for silence holds for integer samples: faint int16 noise
%! ## (a few steps of 1/32768) weighs nothing, whichever path it takes.
%! randn ("state", 3);
%! x = int16 (randn (44100, 2));
%! for ch = {1, 2, "mix"}
%!   assert (! any (audio_chromagram (x, 22050, "channel", ch{1})(:)));
%! endfor
%! assert (! any (audio_chromagram (x(:,1), 22050)(:)));

%!test
%! ## "mix" is the mean of the channels.
%! SR = 22050; n = (0:SR-1)';
%! x = [sin(2*pi*440*n/SR), 0.5 * sin(2*pi*659.26*n/SR)];
%! assert (audio_chromagram (x, SR, "channel", "mix"), audio_chromagram (mean (x, 2), SR));
%! assert (audio_chromagram (x(:,1), SR, "channel", "mix"), audio_chromagram (x(:,1), SR));

%!test
%! ## How far the offset can be trusted: a steady tone 20 cents sharp gives
%! ## its offset and a confidence near 1; noise, whose deviations spread
%! ## over the whole histogram, a confidence near 0; silence 0.
%! SR = 22050; n = (0:SR-1)';
%! [~, offset, ~, c] = audio_chromagram (sin (2*pi*440*2^(0.2/12)*n/SR), SR);
%! if (isnan (offset))                   # the earlier interface: no offset
%!   assert (isnan (c));
%! else
%!   assert (offset, 0.2, 0.011);
%!   assert (c > 0.95);
%!   randn ("state", 1);
%!   [~, ~, ~, c] = audio_chromagram (0.1 * randn (2 * SR, 1), SR);
%!   assert (abs (c) < 0.1);
%!   [~, ~, ~, c] = audio_chromagram (zeros (SR, 1), SR);
%!   assert (c, 0);
%!   ## About a given offset: half a semitone off the tone reads -1.
%!   [~, ~, ~, c] = audio_chromagram (sin (2*pi*440*2^(0.2/12)*n/SR), SR, "offset", -0.3);
%!   assert (c < -0.95);
%! endif

%!test
%! ## A NaN sample empties the frames that hold it, and the warning names
%! ## them: how many, and their times.
%! SR = 22050; x = sin (2*pi*440*(0:2*SR-1)'/SR);
%! x(20000) = NaN;
%! x(30000:30100) = Inf;
%! lastwarn ("");
%! evalc ("[C, ~, t] = audio_chromagram (x, SR);");
%! [msg, id] = lastwarn ();
%! assert (id, "midikit:nan_samples");
%! empty = find (! any (C, 1));
%! assert (numel (empty), 16);
%! assert (msg, sprintf ("audio_chromagram: 16 frames (at %.2f to %.2f s, %.2f to %.2f s) hold NaN or Inf samples: they are left empty",
%!                       t(empty([1 8 9 16]))));
%!warning id=midikit:nan_samples audio_chromagram ([zeros(4000, 1); NaN; zeros(95, 1)], 8000);

%!test
%! ## "partials": C4 with 8 harmonics of falling strength reads as C alone,
%! ## its 3rd, 5th and 7th partials (G, E, A#) gone and no weight added;
%! ## sines a major third and a fifth apart (no partials) are untouched, as
%! ## is everything at 0.
%! SR = 22050; n = (0:SR-1)';
%! x = sum (sin (2*pi*261.63*(1:8).*n/SR) ./ (1:8), 2);
%! C0 = audio_chromagram (x, SR, "start", "C");
%! C1 = audio_chromagram (x, SR, "start", "C", "partials", 1.5);
%! share = @(C, r) sum (C(r,:)) / sum (C(:));
%! assert (share (C0, 1) < 0.75);
%! assert (share (C1, 1) > 0.99);
%! assert (share (C1, [5 8 11]) < 0.01);
%! assert (all (C1(:) <= C0(:)));
%! assert (isequal (audio_chromagram (x, SR, "partials", 0), audio_chromagram (x, SR)));
%! y = sum (sin (2*pi*[261.63 329.63 392.00].*n/SR), 2);
%! assert (isequal (audio_chromagram (y, SR, "partials", 2), audio_chromagram (y, SR)));
%! ## The offset and the confidence are those without.
%! [~, o0, ~, c0] = audio_chromagram (x, SR);
%! [~, o1, ~, c1] = audio_chromagram (x, SR, "partials", 1.5);
%! assert (isequaln ([o1 c1], [o0 c0]));

%!test
%! ## With "partials", blocks of frames give what one call over the frames
%! ## gives, bit for bit: frames 681 to 1360 of a long signal (its second
%! ## block with the default window) are those of a call on their samples.
%! SR = 22050; n = (0:1700*256+2047)';
%! x = zeros (size (n));
%! rand ("state", 2);
%! for s = 0:0.25:numel (n) / SR - 0.5
%!   k = floor (s * SR) + (1:SR/2)';
%!   f0 = 110 * 2 ^ (floor (36 * rand ()) / 12);
%!   x(k) += sum (sin (2*pi*f0*(1:6).*n(1:SR/2)/SR) ./ (1:6), 2) .* exp (-4 * n(1:SR/2) / SR);
%! endfor
%! [~, est] = audio_chromagram (x(1:SR), SR);
%! if (! isnan (est))                     # the earlier interface takes no offset
%!   C = audio_chromagram (x, SR, "offset", 0, "partials", 1.5);
%!   Cb = audio_chromagram (x(680*256 + (1:679*256+2048)), SR, "offset", 0, "partials", 1.5);
%!   assert (isequal (C(:,681:1360), Cb));
%!   assert (! isequal (C, audio_chromagram (x, SR, "offset", 0)));
%! endif

%!error <audio_chromagram: SR must be the sample rate in Hz, one finite number above 0 \(it is a 4096x1 double; the call is audio_chromagram \(x, SR, \.\.\.\)\)> audio_chromagram (22050, sin (1:4096)')
%!error <audio_chromagram: X looks transposed: 2 rows of 110250 samples.*pass x\.'> audio_chromagram (zeros (2, 110250), 22050)
%!error <audio_chromagram: "channel" must be a column number from 1 to 2, or "mix"> audio_chromagram (zeros (4096, 2), 8000, "channel", 3)
%!error <audio_chromagram: X must be real samples> audio_chromagram (complex (zeros (4096, 1), 1), 8000)
%!error <audio_chromagram: X must be numeric samples> audio_chromagram (true (4096, 1), 8000)
%!error <audio_chromagram: "window" must be a whole number of samples, at least 1 \(it is 0.5\)> audio_chromagram (zeros (4096, 1), 8000, "window", 0.5)
%!error <audio_chromagram: "hop" must be a whole number of samples, at least 1 \(it is 0\)> audio_chromagram (zeros (4096, 1), 8000, "hop", 0)
%!error <audio_chromagram: X has 100 samples, fewer than one window \(2048\)> audio_chromagram (zeros (100, 1), 8000)
%!error <audio_chromagram: "offset" must be one finite number> audio_chromagram (zeros (4096, 1), 8000, "offset", NaN)
%!error <audio_chromagram: "partials" must be one finite number, at least 0 \(it is -1\)> audio_chromagram (zeros (4096, 1), 8000, "partials", -1)
%!error <audio_chromagram: "partials" must be one finite number> audio_chromagram (zeros (4096, 1), 8000, "partials", NaN)
%!error <audio_chromagram: "partials" must be one finite number> audio_chromagram (zeros (4096, 1), 8000, "partials", [1 2])
%!error <audio_chromagram: "partials" must be one finite number> audio_chromagram (zeros (4096, 1), 8000, "partials", "on")
%!error <audio_chromagram: "mask" must be true or false> audio_chromagram (zeros (4096, 1), 8000, "mask", "no")
%!error <unknown option 'colour'> audio_chromagram (zeros (4096, 1), 8000, "colour", 1)
%!error <must be "A" or "C"> audio_chromagram (zeros (4096, 1), 8000, "start", "D")
%!error <X has 2 channels> audio_chromagram (zeros (4096, 2), 8000)

%!demo
%! ## A C major chord: C, E and G stand out, rows from C.
%! SR = 22050; n = (0:2*SR-1)';
%! x = sum (sin (2*pi*[261.63 329.63 392.00].*n/SR), 2);
%! [C, offset] = audio_chromagram (x, SR, "start", "C", "normalize", true);
%! names = {"C" "C#" "D" "D#" "E" "F" "F#" "G" "G#" "A" "A#" "B"};
%! m = mean (C, 2);
%! for r = 1:12, printf ("%-2s %s\n", names{r}, repmat ("#", 1, round (40 * m(r)))); end
%! offset
