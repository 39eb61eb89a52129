% -*- texinfo -*-
% @deftypefn  {} {[@var{C}, @var{offset}, @var{t}] =} audio_chromagram (@var{x}, @var{SR})
% @deftypefnx {} {[@var{C}, @var{offset}, @var{t}] =} audio_chromagram (@var{x}, @var{SR}, @var{name}, @var{value}, @dots{})
% Chromagram of an audio signal: twelve pitch classes per frame, the tuning offset and frame times.
%
% @var{x} is the signal (a vector, or one channel per column with the
% @qcode{"channel"} option), @var{SR} its sample rate in Hz.  The signal's
% instantaneous-frequency spectrogram (@code{instfreq_spectrogram}) is
% masked with @code{chroma_mask}, which keeps the bins within 40 dB of the
% strongest of their frame, above silence and between 50 Hz and 5 kHz, and
% folded into pitch classes by @code{chroma_kernel}, whose tuning estimate
% then reads the partials of the notes rather than leakage and noise.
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
% the column of @var{x} to analyse
% @end table
%
% @var{C} is 12 x F; @var{offset} the tuning offset in semitones (0 is in
% tune with A = 440 Hz; with the earlier interface of @code{chroma_kernel},
% which has none, NaN, and the @qcode{"offset"} option is refused);
% @var{t} (1 x F) the time of each frame's centre in seconds.
%
% Example: the pitch class that dominates each frame, counted from C.
% @example
% [C, offset, t] = audio_chromagram (x, SR, "start", "C");
% [~, pc] = max (C);  pc -= 1;     % 0 = C, 1 = C#, ...
% @end example
% @seealso{chroma_mask, chroma_kernel, instfreq_spectrogram, chroma_picture}
% @end deftypefn

% SPDX-License-Identifier: MIT
function [C, offset, t] = audio_chromagram (x, SR, varargin)
  if (nargin < 2)
    print_usage ();
  endif
  o = options_of ("audio_chromagram", struct ("window", 2048, "hop", 256, "mask", true, "start", "A",
                  "normalize", false, "offset", [], "channel", []), varargin);
  W = o.window;
  if (isempty (o.channel))
    [I, S, t] = instfreq_spectrogram (x, W, o.hop, SR, floor (W / 2) + 1);
  else
    [I, S, t] = instfreq_spectrogram (x, W, o.hop, SR, floor (W / 2) + 1, o.channel);
  endif
  A = abs (S);
  clear S;
  if (o.mask)
    I = I .* chroma_mask (I, A);
  endif
  [C, offset] = chroma_call (I, A, o.offset);
  if (strcmpi (o.start, "C"))
    C = C([4:12, 1:3], :);
  endif
  if (o.normalize)
    m = max (C, [], 1);
    m(m == 0) = 1;
    C = C ./ m;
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
