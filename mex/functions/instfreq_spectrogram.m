% -*- texinfo -*-
% @deftypefn  {} {[@var{I}, @var{S}, @var{t}, @var{f}] =} instfreq_spectrogram (@var{x}, @var{W}, @var{H}, @var{SR})
% @deftypefnx {} {[@var{I}, @var{S}, @var{t}, @var{f}] =} instfreq_spectrogram (@var{x}, @var{W}, @var{H}, @var{SR}, @var{K})
% @deftypefnx {} {[@var{I}, @var{S}, @var{t}, @var{f}] =} instfreq_spectrogram (@var{x}, @var{W}, @var{H}, @var{SR}, @var{K}, @var{channel})
% Instantaneous-frequency spectrogram of a signal, with frame times and bin frequencies.
%
% @var{x} is the signal: a vector, or a matrix with one channel per column
% (as @code{audioread} returns it), of which @var{channel} (a column number)
% is analysed.  A matrix with more than one column and no @var{channel} is
% refused: it is never read as one long signal.  @var{W} is the window and
% transform length in samples, @var{H} the hop in samples, @var{SR} the
% sample rate in Hz, @var{K} the number of bins wanted from 0 Hz up
% (default @code{floor (W / 2) + 1}, every bin up to @code{SR / 2}).
%
% @var{I} (K x F, Hz) and @var{S} (K x F, complex) are the results of
% @code{instfreq_kernel (x, W, W, H, SR, K)}: the instantaneous frequency of
% each bin in each frame (0 where there is no estimate) and the windowed
% spectrum.  @var{t} (1 x F) is the time of each frame's centre in seconds,
% @code{((0:F-1) * H + W / 2) / SR}; @var{f} (K x 1) the centre frequency of
% each bin in Hz, @code{(0:K-1)' * SR / W}.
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
  if (nargin < 5 || isempty (K))
    K = floor (W / 2) + 1;
  endif
  if (nargin < 6)
    channel = [];
  endif
  x = pick_channel (x, nargin >= 6, channel);
  [I, S] = instfreq_kernel (x, W, W, H, SR, K);
  t = ((0:columns (I) - 1) * H + W / 2) / SR;
  f = (0:K - 1)' * SR / W;
endfunction

function x = pick_channel (x, given, channel)
  if (! isnumeric (x) || ndims (x) > 2)
    error ("instfreq_spectrogram: X must be a vector or a matrix with one channel per column");
  endif
  if (isvector (x) && ! given)
    x = x(:);
    return;
  endif
  if (! given)
    error ("instfreq_spectrogram: X has %d channels (columns): choose one with the CHANNEL argument",
           columns (x));
  endif
  if (isvector (x))
    x = x(:);
  endif
  if (! isscalar (channel) || channel != fix (channel) || channel < 1 || channel > columns (x))
    error ("instfreq_spectrogram: CHANNEL must be a column number from 1 to %d", columns (x));
  endif
  x = double (x(:, channel));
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
