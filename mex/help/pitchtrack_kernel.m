% -*- texinfo -*-
% @deftypefn {} {[@var{P}, @var{G}] =} pitchtrack_kernel (@var{I}, @var{S}, @var{tol}, @var{f1}, @var{f2}, @var{f3}, @var{f4})
% Pitch candidates from an instantaneous-frequency spectrogram.
%
% In every frame (column) the function looks for runs of adjacent bins whose
% instantaneous frequencies agree to within @var{tol}, replaces each run by
% its magnitude-weighted mean frequency and its total magnitude, weights
% that magnitude down near the ends of the band from @var{f1} to @var{f4},
% and writes the pair into the bin at the middle of the run.
%
% Arguments (frequencies in the unit of @var{I}, Hz for the results of
% @code{instfreq_kernel}):
% @table @var
% @item I
% M x N real double matrix (two dimensions) of instantaneous frequencies,
% bins in rows and frames in columns.  With fewer than two rows no bin has a neighbour, and
% both results are all 0.
% @item S
% M x N double matrix of the same shape, the spectrum; only the magnitude
% @code{abs (S)} of each cell is used, so the complex @var{S} of
% @code{instfreq_kernel} and its magnitudes give the same result.
% @item tol
% Tolerance: neighbouring bins belong to one component when their
% frequencies differ by less than @var{tol}.  The bin spacing @code{SR / Nf}
% is a common choice.  @var{tol} must be at least 0 (0 marks nothing); NaN
% and negative values are refused, since they too would mark nothing
% without a word.
% @item f1, f2, f3, f4
% The band: numbers in rising order, @code{f1 <= f2 <= f3 <= f4}, where
% -Inf, Inf and negative values are fine; a NaN edge or edges that do not
% rise are refused, since they would drop every candidate or weight it by a
% negative ramp without a word.  A run whose mean frequency is below @var{f1}
% or above @var{f4} is dropped; from @var{f1} to @var{f2} its magnitude is
% scaled up linearly from 0 to full, from @var{f3} to @var{f4} down from full
% to 0.  Equal edges make a hard edge: @code{f1 = f2} keeps everything from
% @var{f1} up at full weight.  So does a ramp with an infinite edge, at its
% outer end (@var{f1} or @var{f4}): with @code{f1, f2 = -Inf, 100} everything
% below 100 keeps full weight, and @code{50, Inf, Inf, Inf} keeps everything
% from 50 up at full weight.  @code{-Inf, -Inf, Inf, Inf} sets no band
% limits: every run is kept at full weight, even one whose mean overflows to
% -Inf or Inf.
% @end table
%
% Results, both M x N real and 0 except at the middle bin of each run that
% the band keeps (the upper of the two middle bins for a run of even length):
% @table @var
% @item P
% The run's mean frequency, weighted by the magnitudes of its bins.
% @item G
% The run's total magnitude after the band weighting (the unit of @var{S}).
% @end table
%
% These are candidates, not one fundamental per frame: a harmonic tone gives
% one candidate per resolved partial, and noise gives short runs of its own.
% Picking the pitch is left to the caller, for instance the strongest
% candidate of each frame (@code{[g, k] = max (G)}, then
% @code{P(sub2ind (size (P), k, 1:columns (P)))}) where @var{g} is clearly
% above the noise, or a sum over harmonics.
%
% Marking rules: a bin is part of a run when it agrees with its neighbours.
% Under the main rule (every build except macOS on x86-64) a bin is marked
% when its two neighbours differ by less than @var{tol} (the first and last
% bins compare with their one neighbour), and an interior mark is then
% cleared when neither neighbour is marked.  Under the variant rule (macOS on
% x86-64) an interior bin is marked when it agrees with each neighbour, and
% the first and last bins never are.
%
% Errors, each ending the call with this message:
% @itemize
% @item "Wrong number of inputs."
% @item "Exactly two outputs required."
% @item "I must be a full double matrix.", "S must be a full double matrix."
% (also for arrays of more than two dimensions)
% @item "tol, f1, f2, f3 and f4 must be non-empty double values."
% @item "Sizes of I and S do not match."
% @item "tol must be a number, not NaN, and at least 0."
% @item "f1, f2, f3 and f4 must be numbers, not NaN, in rising order: f1 <= f2
% <= f3 <= f4."
% @item "I and S must have fewer than 2^31 elements."
% @item "Unable to allocate space for output matrices.", "Unable to allocate
% work memory."
% @end itemize
%
% Memory: the two results take 16 * M * N bytes.  The Octave-native build
% (what @code{cmake --install} and @code{pkg install} give) reads a complex
% @var{S} where Octave keeps it and hands the results over without a copy: a
% call needs 16 * M * N bytes besides its arguments (measured on a 1025 x
% 5160 spectrogram: 2.00 real M x N matrices).  In the MEX build a complex
% @var{S} is split into two real blocks on the way in and each result is
% copied once as the call returns, so a call needs about 48 * M * N bytes
% (measured: 5.98 matrices).
%
% Example: A4 with its octave; frame 10 holds two candidates, 440 and 880 Hz,
% and the stronger is the fundamental.
% @example
% SR = 22050;
% t = (0:SR-1) / SR;
% x = sin (2*pi*440*t) + 0.5 * sin (2*pi*880*t);
% [I, S] = instfreq_kernel (x, 2048, 2048, 256, SR, 1025);
% [P, G] = pitchtrack_kernel (I, S, SR / 2048, 100, 150, 2000, 3000);
% k = find (G(:,10));
% [P(k,10), G(k,10)]              % 440.0 2.06; 880.0 1.05
% @end example
% @seealso{instfreq_kernel, chroma_kernel}
% @end deftypefn

% SPDX-License-Identifier: MIT
% (After the help text: MATLAB shows the first comment block as help.)

%!shared band
%! band = {0, 0, 1000, 1000};   # everything from 0 to 1000 Hz at full weight

%!test
%! ## One run of four equal bins under either rule: mean 300, magnitude 5, at
%! ## the upper middle bin.
%! [P, G] = pitchtrack_kernel ([100; 300; 300; 300; 300; 700], [1; 1; 2; 3; 1; 1], 1, band{:});
%! assert (P, [0; 0; 0; 300; 0; 0]);
%! assert (G, [0; 0; 0; 5; 0; 0]);
%! ## Only the magnitude counts: 3+4i weighs 5.
%! [P, G] = pitchtrack_kernel ([100; 300; 300; 300; 300; 700], [1; 1; 3+4i; 3+4i; 1; 1], 1, band{:});
%! assert (G(4), 10);

%!test
%! ## The two rules differ at the ends of a column: the main rule marks all of
%! ## three equal bins, the variant rule only the middle one.
%! [P, G] = pitchtrack_kernel ([100; 100; 100], [1; 2; 4], 1, band{:});
%! assert (P, [0; 100; 0]);
%! main = G(2) == 7;
%! assert (main || G(2) == 2);
%! [P, G] = pitchtrack_kernel ([100; 100], [1; 1], 1, band{:});
%! assert (G, [0; 2 * main]);

%!test
%! ## The band: ramps between f1 and f2 and between f3 and f4, nothing outside.
%! I = [10; 75; 75; 75; 75; 700];
%! S = [1; 1; 2; 3; 1; 1];
%! [P, G] = pitchtrack_kernel (I, S, 1, 50, 100, 1000, 2000);
%! assert ([P(4), G(4)], [75, 2.5]);
%! [P, G] = pitchtrack_kernel (I, S, 1, 20, 30, 60, 100);
%! assert ([P(4), G(4)], [75, 3.125]);
%! [P, G] = pitchtrack_kernel (I, S, 1, 80, 90, 1000, 2000);
%! assert (nnz (P) + nnz (G), 0);
%! [P, G] = pitchtrack_kernel (I, S, 1, 0, 0, 50, 70);
%! assert (nnz (P) + nnz (G), 0);

%!error <Wrong number of inputs> pitchtrack_kernel (1, 1, 1, 0, 0, 1, 1, 1)
%!error <Exactly two outputs required> P = pitchtrack_kernel ([1; 1], [1; 1], 1, 0, 0, 1, 1)
%!error <Sizes of I and S do not match> [P, G] = pitchtrack_kernel (ones (2, 3), ones (3, 2), 1, 0, 0, 1, 1)
%!error <tol, f1, f2, f3 and f4 must be non-empty double values> [P, G] = pitchtrack_kernel ([1; 1], [1; 1], [], 0, 0, 1, 1)
%!error <S must be a full double matrix> [P, G] = pitchtrack_kernel ([1; 1], sparse ([1; 1]), 1, 0, 0, 1, 1)
%!error <I must be a full double matrix\.> [P, G] = pitchtrack_kernel (ones (2, 2, 2), ones (2, 2, 2), 1, 0, 0, 1, 1)
%!error <S must be a full double matrix\.> [P, G] = pitchtrack_kernel (ones (2, 4), ones (2, 2, 2), 1, 0, 0, 1, 1)
%!error <tol must be a number, not NaN, and at least 0\.> [P, G] = pitchtrack_kernel ([1; 1], [1; 1], NaN, 0, 0, 1, 1)
%!error <tol must be a number, not NaN, and at least 0\.> [P, G] = pitchtrack_kernel ([1; 1], [1; 1], -1, 0, 0, 1, 1)
%!error <tol must be a number, not NaN, and at least 0\.> [P, G] = pitchtrack_kernel ([1; 1], [1; 1], -Inf, 0, 0, 1, 1)
%!error <f1, f2, f3 and f4 must be numbers, not NaN, in rising order: f1 <= f2 <= f3 <= f4\.> [P, G] = pitchtrack_kernel ([1; 1], [1; 1], 3, 1000, 900, 100, 50)
%!error <in rising order> [P, G] = pitchtrack_kernel ([1; 1], [1; 1], 3, 0, 100, 90, 200)
%!error <in rising order> [P, G] = pitchtrack_kernel ([1; 1], [1; 1], 3, NaN, 0, 100, 200)
%!error <in rising order> [P, G] = pitchtrack_kernel ([1; 1], [1; 1], 3, -Inf, -Inf, Inf, NaN)
%!error <in rising order> [P, G] = pitchtrack_kernel ([1; 1], [1; 1], 3, Inf, Inf, Inf, -Inf)
%!error <in rising order> [P, G] = pitchtrack_kernel ([1; 1], [1; 1], 3, 0, 0, Inf, 100)

%!test
%! ## No band limits, negative and infinite edges: an infinite ramp is a hard
%! ## edge at its outer end.  One run of mean 75 and magnitude 5.
%! I = [10; 75; 75; 75; 75; 700];
%! S = [1; 1; 2; 3; 1; 1];
%! ## f1, f2, f3, f4, expected G at the run (P is 75 where G is not 0)
%! cases = [-Inf -Inf  Inf  Inf  5
%!          -Inf  100 1000 2000  5
%!            50  Inf  Inf  Inf  5
%!           100  Inf  Inf  Inf  0
%!          -Inf -Inf -Inf   80  5
%!          -Inf -Inf -Inf   70  0
%!            20   30   60  Inf  5
%!          -100  -50 1000 2000  5
%!           -50  100 1000 2000  25/6];
%! for k = 1:rows (cases)
%!   [P, G] = pitchtrack_kernel (I, S, 1, num2cell (cases(k,1:4)){:});
%!   assert ([P(4), G(4)], [75 * (cases(k,5) > 0), cases(k,5)], 1e-12);
%! endfor
%! ## No limits keeps what the widest finite band keeps, and a run whose
%! ## magnitude-weighted sum overflows to Inf, which a finite f4 drops.
%! [P, G] = pitchtrack_kernel ([1e308; 1e308; 1e308], [0; 2; 0], 1, -Inf, -Inf, Inf, Inf);
%! assert ([P(2), G(2)], [Inf, 2]);
%! [P, G] = pitchtrack_kernel ([1e308; 1e308; 1e308], [0; 2; 0], 1, 0, 0, 0, Inf);
%! assert ([P(2), G(2)], [Inf, 2]);
%! [P, G] = pitchtrack_kernel ([1e308; 1e308; 1e308], [0; 2; 0], 1, 0, 0, realmax, realmax);
%! assert (nnz (P) + nnz (G), 0);
%! ## tol 0 is taken and marks nothing.
%! [P, G] = pitchtrack_kernel (I, S, 0, -Inf, -Inf, Inf, Inf);
%! assert (nnz (P) + nnz (G), 0);

%!test
%! ## Empty I and S: both results, of their shape.
%! [P, G] = pitchtrack_kernel (zeros (0, 4), zeros (0, 4), 1, band{:});
%! assert ({P, G}, {zeros(0, 4), zeros(0, 4)});
%! [P, G] = pitchtrack_kernel ([], [], 1, band{:});
%! assert ({P, G}, {[], []});

%!demo
%! ## A three-note melody of five-harmonic tones: every frame holds several
%! ## candidates; the strongest follows the melody.
%! SR = 22050;
%! t = (0:SR/2-1)' / SR;
%! x = [];
%! for f0 = [440, 523.25, 659.26]                 # A4, C5, E5, half a second each
%!   y = zeros (size (t));
%!   for h = 1:5
%!     y += sin (2*pi*h*f0*t) / h;
%!   endfor
%!   x = [x; y];
%! endfor
%! [I, S] = instfreq_kernel (x, 2048, 2048, 1024, SR, 1025);
%! [P, G] = pitchtrack_kernel (I, S, SR / 2048, 100, 150, 2000, 3000);
%! [g, k] = max (G);
%! for f = 1:columns (P)
%!   printf ("frame %2d: %d candidates, strongest %7.2f Hz\n", f, nnz (G(:,f)), P(k(f), f));
%! endfor
