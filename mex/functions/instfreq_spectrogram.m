% -*- texinfo -*-
% @deftypefn  {} {[@var{I}, @var{S}, @var{t}, @var{f}] =} instfreq_spectrogram (@var{x}, @var{W}, @var{H}, @var{SR})
% @deftypefnx {} {[@var{I}, @var{S}, @var{t}, @var{f}] =} instfreq_spectrogram (@var{x}, @var{W}, @var{H}, @var{SR}, @var{K})
% @deftypefnx {} {[@var{I}, @var{S}, @var{t}, @var{f}] =} instfreq_spectrogram (@var{x}, @var{W}, @var{H}, @var{SR}, @var{K}, @var{channel})
% Instantaneous-frequency spectrogram of a signal, with frame times and bin frequencies.
%
% @var{x} is the signal: a vector, or a matrix with one channel per column
% (as @code{audioread} returns it), of which @var{channel} (a column number,
% or @qcode{"mix"} for the mean of the columns) is analysed.  A matrix with
% more than one column and no @var{channel} is refused: it is never read as
% one long signal; nor is a matrix with more columns than rows, which is a
% signal transposed (pass @code{x.'}).  Integer samples are scaled as
% @code{audioread} scales them: int8, int16, int32 and int64 divided by
% 2^(bits-1) (an int16 sample of 16384 is 0.5), uint8 as @code{(x - 128) /
% 128} (the other unsigned classes likewise about their middle); single
% samples are taken as their values.  @var{W} is the window and transform
% length in samples, @var{H} the hop in samples, @var{SR} the sample rate
% in Hz, @var{K} the number of bins wanted from 0 Hz up (default
% @code{floor (W / 2) + 1}, every bin up to @code{SR / 2}; at most @var{W}).
%
% @var{I} (K x F, Hz) and @var{S} (K x F, complex) are the results of
% @code{instfreq_kernel (x, W, W, H, SR, K)}: the instantaneous frequency of
% each bin in each frame (0 where there is no estimate) and the windowed
% spectrum.  @var{t} (1 x F) is the time of each frame's centre in seconds,
% @code{((0:F-1) * H + W / 2) / SR}; @var{f} (K x 1) the centre frequency of
% each bin in Hz, @code{(0:K-1)' * SR / W}.  A NaN or Inf sample makes
% @var{I} and @var{S} NaN in every frame that holds it; the warning
% @qcode{"midikit:nan_samples"} says how many frames and at what times
% (@code{warning ("off", "midikit:nan_samples")} silences it).
%
% Memory: @var{I} and @var{S} take 24 bytes per frame and bin (8 for
% @var{I}, 16 for @var{S}).  An hour of 44.1 kHz audio with @var{W} = 2048,
% @var{H} = 256 and every bin (@var{K} = 1025) has 620149 frames: 15.3 GB
% (five minutes: 1.27 GB), and the MEX build briefly needs twice that as
% the results are copied.  For long recordings ask for fewer bins or a
% larger hop, or cut the signal into pieces that start at multiples of
% @var{H} and overlap by @code{W - H} samples, which give exactly the frames
% of one call; @code{audio_chromagram} works so, in blocks.
%
% Example:
% @example
% [x, SR] = audioread ("take.wav");
% [I, S, t, f] = instfreq_spectrogram (x, 2048, 256, SR, 1025, 1);
% imagesc (t, f, 20 * log10 (abs (S) + 1e-6)); axis xy
% @end example
% @seealso{instfreq_kernel, audio_chromagram, pitch_track}
% @end deftypefn

% SPDX-License-Identifier: MIT
function [I, S, t, f] = instfreq_spectrogram (x, W, H, SR, K, channel)
  if (nargin < 4 || nargin > 6)
    print_usage ();
  endif
  if (nargin < 6)
    channel = [];
  endif
  x = samples_of ("instfreq_spectrogram", x, SR, channel, "CHANNEL", "instfreq_spectrogram (x, W, H, SR, ...)");
  check_whole ("instfreq_spectrogram", "W", W, 1, Inf, "samples");
  if (nargin < 5 || isempty (K))
    K = floor (W / 2) + 1;
  endif
  [I, S, t] = frames_of ("instfreq_spectrogram", x, W, H, SR, K, {"W", "H", "K"},
                         "their I and S are NaN");
  f = (0:K - 1)' * SR / W;
endfunction

%!test
%! SR = 8000; x = sin (2 * pi * 1000 * (0:7999)' / SR);
%! [I, S, t, f] = instfreq_spectrogram (x, 256, 128, SR);
%! assert (size (I), [129, fix((8000-256)/128)+1]);
%! assert (t(1:2), [128 256] / SR);
%! assert (f([1 2 end]), [0; 31.25; 4000]);
%! [~, k] = max (abs (S(:, 10)));
%! assert (I(k, 10), 1000, 1);

%!test
%! ## A stereo signal: refused without a channel, each channel by its number.
%! SR = 8000; n = (0:3999)';
%! x = [sin(2*pi*500*n/SR), sin(2*pi*1500*n/SR)];
%! [I, S] = instfreq_spectrogram (x, 256, 256, SR, 129, 2);
%! [~, k] = max (abs (S(:, 3)));
%! assert (I(k, 3), 1500, 1);
%! assert (size (instfreq_spectrogram (x(:,1)', 256, 256, SR, 129)), [129 15]);

%!test
%! ## Integer samples are scaled as audioread scales them, with a channel or
%! ## without, and "mix" is the mean of the channels.
%! SR = 8000; n = (0:3999)';
%! y = [0.5 * sin(2*pi*500*n/SR), 0.25 * sin(2*pi*1500*n/SR)];
%! file = [tempname() ".wav"];
%! unwind_protect
%!   for bits = [8 16 24]
%!     audiowrite (file, y, SR, "BitsPerSample", bits);
%!     xn = audioread (file, "native");
%!     xd = audioread (file);
%!     for ch = {1, 2, "mix"}
%!       [In, Sn] = instfreq_spectrogram (xn, 256, 128, SR, [], ch{1});
%!       [Id, Sd] = instfreq_spectrogram (xd, 256, 128, SR, [], ch{1});
%!       assert (In, Id);
%!       assert (Sn, Sd);
%!     endfor
%!     [~, Sn] = instfreq_spectrogram (xn(:,2), 256, 128, SR);
%!     [~, Sd] = instfreq_spectrogram (xd(:,2), 256, 128, SR);
%!     assert (Sn, Sd);
%!   endfor
%! unwind_protect_cleanup
%!   unlink (file);
%! end_unwind_protect
%! [~, S] = instfreq_spectrogram (y, 256, 128, SR, [], "mix");
%! [~, Sm] = instfreq_spectrogram (mean (y, 2), 256, 128, SR);
%! assert (S, Sm);
%! [~, S] = instfreq_spectrogram (single (y(:,1)), 256, 128, SR);
%! [~, Ss] = instfreq_spectrogram (double (single (y(:,1))), 256, 128, SR);
%! assert (S, Ss);

%!test
%! ## A NaN sample: its frames are NaN, and the warning says which.
%! SR = 8000; x = sin (2 * pi * 1000 * (0:7999)' / SR);
%! x([1000 7000]) = NaN;
%! lastwarn ("");
%! evalc ("[I, S, t] = instfreq_spectrogram (x, 256, 128, SR);");
%! [msg, id] = lastwarn ();
%! assert (id, "midikit:nan_samples");
%! k = find (any (isnan (S)));
%! assert (k, [7 8 54 55]);      # frame f holds samples (f-1)*128 + (1:256)
%! assert (msg, sprintf ("instfreq_spectrogram: 4 frames (at %.2f to %.2f s, %.2f to %.2f s) hold NaN or Inf samples: their I and S are NaN",
%!                       t(k)));

%!error <instfreq_spectrogram: X looks transposed: 2 rows of 1000 samples.*pass x\.'> instfreq_spectrogram (zeros (2, 1000), 256, 128, 8000)
%!error <instfreq_spectrogram: SR must be the sample rate in Hz, one finite number above 0 \(it is \[8000 1\]; the call is instfreq_spectrogram \(x, W, H, SR, ...\)\)> instfreq_spectrogram (zeros (1000, 1), 256, 128, [8000 1])
%!error <instfreq_spectrogram: W must be a whole number of samples, at least 1 \(it is 0\)> instfreq_spectrogram (zeros (1000, 1), 0, 128, 8000)
%!error <instfreq_spectrogram: K must be a whole number of bins, from 0 to 256 \(it is 300\)> instfreq_spectrogram (zeros (1000, 1), 256, 128, 8000, 300)
%!error <instfreq_spectrogram: X has 100 samples, fewer than one window \(256\)> instfreq_spectrogram (zeros (100, 1), 256, 128, 8000)
%!error <X has 2 channels> instfreq_spectrogram (zeros (1000, 2), 256, 128, 8000)
%!error <CHANNEL must be a column number from 1 to 2> instfreq_spectrogram (zeros (1000, 2), 256, 128, 8000, [], 3)

%!demo
%! ## Spectrogram of a rising tone, with its axes in seconds and Hz.
%! SR = 8000; n = (0:15999)';
%! x = sin (2 * pi * (200 + 100 * n / SR) .* n / SR);
%! [I, S, t, f] = instfreq_spectrogram (x, 512, 256, SR);
%! [~, k] = max (abs (S));
%! printf ("%.2f s: strongest bin %.0f Hz, its estimate %.1f Hz\n", ...
%!         [t(1:10:end); f(k(1:10:end))'; I(sub2ind (size (I), k(1:10:end), 1:10:columns (I)))]);
