% -*- texinfo -*-
% @deftypefn {} {[@var{I}, @var{S}] =} instfreq_kernel (@var{x}, @var{Nf}, @var{W}, @var{H}, @var{SR}, @var{K})
% Instantaneous-frequency spectrogram of a signal: matrices I and S.
%
% The signal @var{x} is cut into frames of @var{W} samples, one every @var{H}
% samples; each frame is multiplied by a periodic Hann window and transformed
% in @var{Nf} points.  For the first @var{K} bins of every frame the function
% returns the instantaneous frequency, the bin's centre frequency corrected
% by the phase change that a time-derivative window measures, and the
% windowed spectrum.  The two results are the first two arguments of
% @code{pitchtrack_kernel}; @code{abs (@var{S})} is the usual weight matrix
% of @code{chroma_kernel}.
%
% Arguments:
% @table @var
% @item x
% The signal, one channel: a real double row or column vector of L samples.
% A matrix with more than one row and more than one column (one channel per
% column, as @code{audioread} gives it) is refused, since it would be read as
% one signal channel after channel: pass @code{x(:,1)}, or @code{mean (x, 2)}
% for a stereo mix.  The imaginary part of a complex signal is ignored.
% @item Nf
% Transform length in points, a whole number of at least 1.  The bins are
% @code{SR / Nf} Hz apart.
% @item W
% Window length in samples, at least 1 and at most L.  When @var{W} is larger
% than @var{Nf}, only the middle @var{Nf} samples of each windowed frame are
% transformed.
% @item H
% Hop in samples between the starts of consecutive frames, at least 1.
% @item SR
% Sampling rate in samples per second, a finite number above 0; the
% frequencies of @var{I} come out in Hz when it is.
% @item K
% Number of bins kept per frame, from 0 to @var{Nf}.  @code{Nf / 2 + 1}
% keeps every bin from 0 Hz to @code{SR / 2}; fewer bins need less memory.
% @end table
% @var{Nf}, @var{W}, @var{H} and @var{K} are truncated toward zero (2048.7
% is read as 2048); @var{SR} is used as it is.
%
% Results, with F = @code{floor ((L - W) / H) + 1} frames:
% @table @var
% @item I
% @var{K} x F real, in Hz.  @code{I(k, f)} is the instantaneous frequency
% of bin @var{k} (centre @code{(k - 1) * SR / Nf} Hz) in frame @var{f}, which
% covers samples @code{(f - 1) * H + 1} to @code{(f - 1) * H + W} of the
% signal (its centre is at @code{((f - 1) * H + W / 2) / SR} seconds).
% @code{I(k, f) = 0} means "no estimate": the windowed transform of that
% bin was exactly zero (digital silence, or @code{W = 1}), or the bin is row
% 1 (0 Hz), which is 0 for every signal.  Every other bin carries an
% estimate, however weak the bin: in real audio nearly every bin does, and
% bins far from any partial give estimates that wander, go negative or
% exceed @code{SR / 2}.
% @item S
% @var{K} x F complex: the conjugated transform of the windowed frame, scaled
% by @code{2 / sum (w)}.  A sinusoid of amplitude a centred on a bin gives
% @code{abs (S) = a} there.  @code{S(k, f)} is 0 where the transform was
% zero.  Exactly, with @code{w = (1 - cos (2*pi*(0:W-1)'/W)) / 2} (the
% periodic Hann window) and @code{xw = w .* x((f-1)*H + (1:W))(:)} the
% windowed frame, the frame @var{b} of @var{Nf} points that is transformed is
% @itemize
% @item when @var{W} <= @var{Nf}: @var{xw} padded with @code{floor ((Nf - W) / 2)}
% zeros before it and the rest after it, then rotated about its centre so
% that element @code{floor (Nf / 2) + 1} comes first:
% @code{b = circshift ([zeros(floor ((Nf-W)/2), 1); xw; zeros(ceil ((Nf-W)/2), 1)], -floor (Nf / 2))};
% @item when @var{W} > @var{Nf}: only the middle @var{Nf} windowed samples,
% @code{m = xw(ceil ((W-Nf)/2) + (1:Nf))}, rotated so that element
% @code{ceil (Nf / 2) + 1} comes first: @code{b = circshift (m, floor (Nf / 2))}
% (the same rotation as above when @var{Nf} is even);
% @end itemize
% and @code{S(:, f) = 2 / sum (w) * conj (X(1:K))} with @code{X = fft (b)}, that
% is @code{S(k, f) = 2 / sum (w) * sum (b .* exp (2i*pi*(k-1)*(0:Nf-1)'/Nf))}.
% The phase is therefore measured at the sample that lands first in @var{b},
% the centre of the frame: for even @var{W} and @var{Nf}, sample
% @code{(f-1)*H + W/2 + 1} of the signal.  Its sign is that of
% @code{exp (-1i * phi)}: a cosine @code{a * cos (2*pi*F0*t + phi)} centred on
% bin @var{k}, with phase @var{phi} at that sample, gives
% @code{S(k, f) = a * exp (-1i * phi)}.
% @end table
%
% Left to the caller: masking weak and out-of-band bins before using @var{I}
% (see @code{chroma_kernel}); taking @code{abs (S)} for weights, since the
% phase of @var{S} is that of the conjugate transform.
%
% Memory: the results take 24 * K * F bytes (8 for @var{I} and 16 for
% @var{S} per cell).  The Octave-native build (what @code{cmake --install}
% and @code{pkg install} give) hands them to Octave without a copy: a call
% needs 1.01 times that.  The MEX build (MATLAB's, and Octave's with
% @code{-DMODULES_INSTALL_BUILD=mex}) has every result copied once as the
% call returns in Octave, so a call briefly needs 48 * K * F bytes.  Five
% minutes of 44.1 kHz audio with @code{Nf = W = 2048}, @code{H = 256},
% @code{K = 1025} give F = 51672 and 1.27 GB of results: the call peaks
% 1.28 GB above what Octave held before it in the native build, 2.56 GB in
% the MEX build.  To need less, take a larger hop (doubling @var{H} halves
% F), fewer bins (@var{K} bins reach up to @code{(K - 1) * SR / Nf} Hz), or
% shorter excerpts: pieces of the signal that start at multiples of @var{H}
% and overlap by @code{W - H} samples give exactly the frames of one call.
%
% Errors, each ending the call with this message:
% @itemize
% @item "Exactly six input arguments expected."
% @item "Exactly two output arguments expected."
% @item "The signal must be a full double array."
% @item "The signal must be a vector: one channel, for example x(:,1) or mean (x, 2)."
% @item "Nf must be a non-empty double array.", likewise for W, H, SR and K
% @item "Nf must be a number within the 32-bit integer range.", likewise for
% W, H and K
% @item "Nf must be at least 1.", "W must be at least 1.", "H must be at
% least 1."
% @item "K must lie between 0 and Nf."
% @item "SR must be a finite number above 0."
% @item "The signal must hold at least W samples."
% @item "The signal has too many elements.", "The results would have too
% many elements."
% @item "Unable to allocate space for output.", "Unable to allocate work
% memory."
% @item "Error calling fft command." (the host's fft failed)
% @end itemize
%
% Example: one second of A4; the strongest bin of a frame reads 440 Hz.
% @example
% SR = 22050;
% x = sin (2*pi*440*(0:SR-1)/SR);
% [I, S] = instfreq_kernel (x, 2048, 2048, 256, SR, 1025);
% [~, k] = max (abs (S(:,10)));
% I(k, 10)                        % 440.00, although bin k is centred on 441.4 Hz
% @end example
% @seealso{pitchtrack_kernel, chroma_kernel}
% @end deftypefn

% SPDX-License-Identifier: MIT
% (After the help text: MATLAB shows the first comment block as help.)

%!test
%! ## A cosine on the centre of bin 11: frequency and amplitude in every frame.
%! SR = 8000;
%! x = 0.5 * cos (2*pi*312.5*(0:2047)/SR + 0.3);
%! [I, S] = instfreq_kernel (x, 256, 256, 128, SR, 129);
%! assert (size (I), [129, 15]);
%! assert (size (S), [129, 15]);
%! assert (I(11,:), 312.5 * ones (1, 15), 1e-9);
%! assert (abs (S(11,:)), 0.5 * ones (1, 15), 1e-12);
%! ## Row 1 is 0 Hz: no estimate, whatever the spectrum there.
%! assert (I(1,:), zeros (1, 15));

%!test
%! ## Off the bin centres, the neighbouring bins all read the true frequency.
%! SR = 8000;
%! x = cos (2*pi*330*(0:2047)/SR);
%! [I, S] = instfreq_kernel (x, 256, 256, 128, SR, 129);
%! [~, k] = max (abs (S(:,3)));
%! assert (k, 12);
%! assert (I(k-1:k+1,3), 330 * ones (3, 1), 0.05);

%!test
%! ## Frames: L = 1000, W = 256, H = 128 give 6; a row is the same signal as a column.
%! x = randn (1000, 1);
%! [I, S] = instfreq_kernel (x, 256, 256, 128, 8000, 129);
%! assert (columns (I), 6);
%! [I2, S2] = instfreq_kernel (x', 256, 256, 128, 8000, 129);
%! assert (isequal (I, I2) && isequal (S, S2));

%!test
%! ## S as the help defines it, phase included, for W < Nf and W > Nf with odd
%! ## and even Nf, every frame and bin.
%! x = randn (200, 1);
%! for c = [15 10; 15 21; 16 10; 16 23; 16 16]'
%!   Nf = c(1); W = c(2); H = 7;
%!   [I, S] = instfreq_kernel (x, Nf, W, H, 1000, Nf);
%!   w = (1 - cos (2*pi*(0:W-1)'/W)) / 2;
%!   for f = 1:columns (S)
%!     xw = w .* x((f-1)*H + (1:W));
%!     if (W <= Nf)
%!       b = circshift ([zeros(floor ((Nf-W)/2), 1); xw; zeros(ceil ((Nf-W)/2), 1)], -floor (Nf / 2));
%!     else
%!       b = circshift (xw(ceil ((W-Nf)/2) + (1:Nf)), floor (Nf / 2));
%!     endif
%!     assert (S(:,f), 2 / sum (w) * conj (fft (b)), 1e-12);
%!   endfor
%! endfor

%!test
%! ## The phase: a cosine of phase phi at the centre sample of frame 1, on the
%! ## centre of bin 9, gives S = a * exp (-1i * phi) there.
%! SR = 8000; Nf = 256; phi = 0.7; n = (0:1023)';
%! x = 0.5 * cos (2*pi*(8*SR/Nf)*(n - Nf/2)/SR + phi);
%! [I, S] = instfreq_kernel (x, Nf, Nf, 128, SR, 129);
%! assert (S(9,1), 0.5 * exp (-1i * phi), 1e-12);

%!test
%! ## Silence, and W = 1 (its only window value is 0): no estimate anywhere.
%! [I, S] = instfreq_kernel (zeros (1, 1000), 256, 256, 128, 8000, 129);
%! assert (nnz (I) + nnz (S), 0);
%! [I, S] = instfreq_kernel (randn (1, 100), 8, 1, 1, 8000, 5);
%! assert (nnz (I) + nnz (S), 0);

%!error <Exactly six input arguments expected> instfreq_kernel (1, 2, 3, 4, 5)
%!error <Exactly two output arguments expected> I = instfreq_kernel (ones (1, 8), 8, 8, 1, 8000, 5)
%!error <The signal must be a full double array> [I, S] = instfreq_kernel (single (ones (1, 8)), 8, 8, 1, 8000, 5)
%!error <H must be a non-empty double array> [I, S] = instfreq_kernel (ones (1, 8), 8, 8, [], 8000, 5)
%!error <Nf must be a number within the 32-bit integer range> [I, S] = instfreq_kernel (ones (1, 8), NaN, 8, 1, 8000, 5)
%!error <H must be at least 1> [I, S] = instfreq_kernel (ones (1, 8), 8, 8, 0, 8000, 5)
%!error <K must lie between 0 and Nf> [I, S] = instfreq_kernel (ones (1, 8), 8, 8, 1, 8000, 9)
%!error <The signal must hold at least W samples> [I, S] = instfreq_kernel (ones (1, 7), 8, 8, 1, 8000, 5)
%!error <The signal must hold at least W samples> [I, S] = instfreq_kernel ([], 8, 8, 1, 8000, 5)
%!error <The signal must be a vector: one channel, for example x\(:,1\) or mean \(x, 2\)\.> [I, S] = instfreq_kernel (ones (100, 2), 8, 8, 1, 8000, 5)
%!error <The signal must be a vector> [I, S] = instfreq_kernel (ones (1, 50, 2), 8, 8, 1, 8000, 5)
%!error <SR must be a finite number above 0\.> [I, S] = instfreq_kernel (ones (1, 8), 8, 8, 1, -44100, 5)
%!error <SR must be a finite number above 0\.> [I, S] = instfreq_kernel (ones (1, 8), 8, 8, 1, 0, 5)
%!error <SR must be a finite number above 0\.> [I, S] = instfreq_kernel (ones (1, 8), 8, 8, 1, NaN, 5)
%!error <SR must be a finite number above 0\.> [I, S] = instfreq_kernel (ones (1, 8), 8, 8, 1, Inf, 5)

%!test
%! ## K = 0: both results are there, 0 x F.
%! [I, S] = instfreq_kernel (ones (1, 20), 8, 8, 4, 8000, 0);
%! assert ({size(I), size(S)}, {[0 4], [0 4]});

%!demo
%! ## A rising tone: the strongest bin's instantaneous frequency follows it
%! ## between bin centres 10.8 Hz apart.
%! SR = 22050;
%! t = (0:SR-1) / SR;
%! x = sin (2*pi*(440*t + 20*t.^2));       # 440 Hz rising to 480 Hz
%! [I, S] = instfreq_kernel (x, 2048, 2048, 2048, SR, 1025);
%! [~, k] = max (abs (S));
%! printf ("frame  centre (s)  bin centre (Hz)  instantaneous (Hz)\n");
%! for f = 1:columns (I)
%!   printf ("%5d  %10.3f  %15.1f  %18.2f\n", f, ((f-1)*2048 + 1024) / SR, ...
%!           (k(f) - 1) * SR / 2048, I(k(f), f));
%! endfor
