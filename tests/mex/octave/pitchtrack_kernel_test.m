## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## Octave tests of the built pitchtrack_kernel module: the worked cases of both
## marking rules, the band weighting, every message, the choices for short and
## real inputs, and random inputs against the plain transcription
## pitchtrack_kernel_reference.m. Run with test ("pitchtrack_kernel_test")
## with the module (either build) on the path; the environment variable
## PITCHTRACK_RULE ("main" or "variant") names the rule it was built with.

%!shared rule, wide
%! rule = getenv ("PITCHTRACK_RULE");
%! if (isempty (rule))
%!   rule = "main";
%! endif
%! wide = {0, 0, 1e9, 1e9};   # f1..f4 that let every run from 0 Hz up through at full weight

## Main rule, pass-1 flags 1 0 1 0 1 1 0 1: pass 2 clears bin 2; runs {0}, {4,5}, {7}.
%!test
%! I = 100 + [0; 0.5; 10; 0.5; 20; 0.5; 20; 20.5];
%! S = ones (8, 1);
%! [P, G] = pitchtrack_kernel (I, S, 1, wide{:});
%! if (strcmp (rule, "main"))
%!   assert (P, [100; 0; 0; 0; 0; 110.25; 0; 120.5]);
%!   assert (G, [1; 0; 0; 0; 0; 2; 0; 1]);
%! else
%!   assert (P, zeros (8, 1));   # no three neighbours agree
%!   assert (G, zeros (8, 1));
%! endif

## A run of bins 3..6 (0-based) is written at bin 5, under both rules.
%!test
%! I = [0; 1000; 100; 100; 100; 100; 100; 100; 2000; 5000];
%! S = (1:10)';
%! [P, G] = pitchtrack_kernel (I, S, 1, wide{:});
%! Pw = zeros (10, 1); Gw = zeros (10, 1);
%! Pw(6) = 100; Gw(6) = 4 + 5 + 6 + 7;
%! assert (P, Pw);
%! assert (G, Gw);

## A lone interior agreement: the variant rule makes a one-bin run written at
## that bin; the main rule's second pass clears it.
%!test
%! I = [0; 100; 100; 100; 500];
%! [P, G] = pitchtrack_kernel (I, ones (5, 1), 1, wide{:});
%! if (strcmp (rule, "main"))
%!   assert (nnz (P) + nnz (G), 0);
%! else
%!   assert (P, [0; 0; 100; 0; 0]);
%!   assert (G, [0; 0; 1; 0; 0]);
%! endif

## Two rows: one test for both flags under the main rule, nothing under the
## variant rule; a difference of exactly tol sets no flag.
%!test
%! for t = [1, 1 + 1e-9]
%!   [P, G] = pitchtrack_kernel ([100; 101], [1; 3], t, wide{:});
%!   if (strcmp (rule, "main") && t > 1)
%!     assert (P, [0; (100 + 303) / 4]);
%!     assert (G, [0; 4]);
%!   else
%!     assert (P, zeros (2, 1));
%!     assert (G, zeros (2, 1));
%!   endif
%! endfor

## Fewer than two rows: no bin has a neighbour, so nothing is marked (both rules).
%!test
%! [P, G] = pitchtrack_kernel ([100 100 100], [1 1 1], 10, wide{:});
%! assert (P, zeros (1, 3));
%! assert (G, zeros (1, 3));
%! [P, G] = pitchtrack_kernel (zeros (0, 4), zeros (0, 4), 10, wide{:});
%! assert (size (P), [0 4]);
%! assert (size (G), [0 4]);
%! [P, G] = pitchtrack_kernel ([], [], 10, wide{:});
%! assert (size (P), [0 0]);

## Band edges on one run of mean fm and weight 2 written at the middle of three
## equal bins (the outer bins carry no magnitude, so both rules agree).
%!test
%! f1 = 50; f2 = 100; f3 = 400; f4 = 800;
%! ## fm, expected P, expected G
%! cases = [ 40   0     0
%!           50  50     0
%!           75  75     1
%!          100 100     2
%!          250 250     2
%!          400 400     2
%!          600 600     1
%!          800 800     0
%!          900   0     0];
%! for k = 1:rows (cases)
%!   fm = cases(k,1);
%!   [P, G] = pitchtrack_kernel ([fm; fm; fm], [0; 2; 0], 1, f1, f2, f3, f4);
%!   assert ([P(2), G(2)], cases(k,2:3), 1e-12);
%!   assert (nnz (P([1 3])) + nnz (G([1 3])), 0);
%! endfor

## Band edges that are negative, infinite or further apart than the largest
## double, on the run above (mean fm, weight 2): an infinite ramp is a hard
## edge at its outer end, and a mean that overflows to -Inf or Inf is kept
## unless a finite edge drops it.
%!test
%! ## I (1e308 with weights 0 2 0 overflows to Inf), f1, f2, f3, f4, expected P, G
%! cases = [  75 -Inf  -Inf  Inf  Inf     75    2
%!          1e308 -Inf -Inf  Inf  Inf    Inf    2
%!         -1e308 -Inf -Inf  Inf  Inf   -Inf    2
%!         -1e308 -Inf  100  400  800   -Inf    2
%!          1e308    0    0    0  Inf    Inf    2
%!          1e308    0    0 realmax realmax  0   0
%!         -1e308 -realmax -realmax 0 0    0    0
%!            75 -Inf   100  400  800     75    2
%!            75   50   Inf  Inf  Inf     75    2
%!            40   50   Inf  Inf  Inf      0    0
%!           600 -Inf  -Inf -Inf  800    600    2
%!           900 -Inf  -Inf -Inf  800      0    0
%!           600 -Inf  -Inf  400  Inf    600    2
%!            75 -100   -50  400  800     75    2
%!            75  -50   100  400  800     75    5/3
%!           -75 -100   -50  400  800    -75    1
%!          1e307 -1e308 1e308 Inf Inf 1e307  1.1
%!         -1e307 -Inf -Inf -1e308 1e308 -1e307 1.1];
%! for k = 1:rows (cases)
%!   fm = cases(k,1);
%!   band = num2cell (cases(k,2:5));
%!   [P, G] = pitchtrack_kernel ([fm; fm; fm], [0; 2; 0], 1, band{:});
%!   assert ([P(2), G(2)], cases(k,6:7), 1e-12);
%!   assert (nnz (P([1 3])) + nnz (G([1 3])), 0);
%! endfor

## Magnitudes: 3 + 4i weighs 5; a real S counts as having zero imaginary parts;
## a run whose magnitudes are all 0 keeps s (0) as its frequency.
%!test
%! I = [200; 200; 200];
%! [P, G] = pitchtrack_kernel (I, [0; 3+4i; 0], 1, wide{:});
%! assert ([P(2), G(2)], [200, 5]);
%! [P, G] = pitchtrack_kernel (I, [0; 3; 0], 1, wide{:});
%! assert ([P(2), G(2)], [200, 3]);
%! [P, G] = pitchtrack_kernel (I, zeros (3, 1), 1, wide{:});
%! assert (nnz (P) + nnz (G), 0);

## Random spectra with planted stable runs, NaN entries and complex S, against
## the plain transcription, for several shapes.
%!test
%! rand ("seed", 7); randn ("seed", 7);
%! for shape = [1 5; 2 7; 3 3; 17 9; 64 20]'
%!   M = shape(1); N = shape(2);
%!   I = 1000 * rand (M, N);
%!   for n = 1:N
%!     a = randi (M); b = min (M, a + randi (6));
%!     I(a:b, n) = 300 + rand (b - a + 1, 1);
%!   endfor
%!   I(rand (M, N) < 0.05) = NaN;
%!   S = complex (randn (M, N), randn (M, N));
%!   for band = {wide, {250, 300.2, 300.6, 301}, {-Inf, -Inf, Inf, Inf}, {-500, -100, 300.6, 301}}
%!     [P, G] = pitchtrack_kernel (I, S, 2, band{1}{:});
%!     [Pr, Gr] = pitchtrack_kernel_reference (I, S, 2, band{1}{:}, rule);
%!     assert (P, Pr, 1e-9);
%!     assert (G, Gr, 1e-9);
%!   endfor
%! endfor

## The inputs are never written.
%!test
%! I = [100; 100; 100]; S = [1; 2; 3];
%! [P, G] = pitchtrack_kernel (I, S, 1, wide{:});
%! assert (I, [100; 100; 100]);
%! assert (S, [1; 2; 3]);

## Messages, in the order the checks are made.
%!error <Wrong number of inputs\.> pitchtrack_kernel ()
%!error <Wrong number of inputs\.> [P, G] = pitchtrack_kernel (1, 1, 1, 1, 1, 1)
%!error <Wrong number of inputs\.> [P, G] = pitchtrack_kernel (1, 1, 1, 1, 1, 1, 1, 1)
%!error <Exactly two outputs required\.> pitchtrack_kernel (1, 1, 1, 1, 1, 1, 1)
%!error <Exactly two outputs required\.> P = pitchtrack_kernel (1, 1, 1, 1, 1, 1, 1)
%!error <Exactly two outputs required\.> [P, G, X] = pitchtrack_kernel (1, 1, 1, 1, 1, 1, 1)
%!error <Sizes of I and S do not match\.> [P, G] = pitchtrack_kernel (ones (4, 6), ones (6, 4), 1, 1, 1, 1, 1)
%!error <Sizes of I and S do not match\.> [P, G] = pitchtrack_kernel (ones (4, 6), ones (4, 5), 1, 1, 1, 1, 1)
%!error <I must be a full double matrix\.> [P, G] = pitchtrack_kernel (single (1), 1, 1, 1, 1, 1, 1)
%!error <I must be a full double matrix\.> [P, G] = pitchtrack_kernel (sparse (1), 1, 1, 1, 1, 1, 1)
%!error <S must be a full double matrix\.> [P, G] = pitchtrack_kernel (1, int32 (1), 1, 1, 1, 1, 1)
%!error <S must be a full double matrix\.> [P, G] = pitchtrack_kernel (1, {1}, 1, 1, 1, 1, 1)
%!error <tol, f1, f2, f3 and f4 must be non-empty double values\.> [P, G] = pitchtrack_kernel (1, 1, [], 1, 1, 1, 1)
%!error <tol, f1, f2, f3 and f4 must be non-empty double values\.> [P, G] = pitchtrack_kernel (1, 1, 1, 1, 1, 1, "a")
%!error <tol, f1, f2, f3 and f4 must be non-empty double values\.> [P, G] = pitchtrack_kernel (1, 1, 1, true, 1, 1, 1)
%!error <tol must be a number, not NaN, and at least 0\.> [P, G] = pitchtrack_kernel (1, 1, NaN, 1, 1, 1, 1)
%!error <tol must be a number, not NaN, and at least 0\.> [P, G] = pitchtrack_kernel (1, 1, -1e-300, 1, 1, 1, 1)
%!error <tol must be a number, not NaN, and at least 0\.> [P, G] = pitchtrack_kernel (1, 1, -Inf, NaN, 1, 1, 1)
%!error <f1, f2, f3 and f4 must be numbers, not NaN, in rising order: f1 <= f2 <= f3 <= f4\.> [P, G] = pitchtrack_kernel (1, 1, 1, -Inf, NaN, Inf, Inf)
%!error <f1, f2, f3 and f4 must be numbers, not NaN, in rising order: f1 <= f2 <= f3 <= f4\.> [P, G] = pitchtrack_kernel (1, 1, 1, 0, 0, 1, NaN)
%!error <f1, f2, f3 and f4 must be numbers, not NaN, in rising order: f1 <= f2 <= f3 <= f4\.> [P, G] = pitchtrack_kernel (1, 1, 1, Inf, -Inf, Inf, Inf)
%!error <f1, f2, f3 and f4 must be numbers, not NaN, in rising order: f1 <= f2 <= f3 <= f4\.> [P, G] = pitchtrack_kernel (1, 1, 1, -Inf, -Inf, Inf, -Inf)
%!error <f1, f2, f3 and f4 must be numbers, not NaN, in rising order: f1 <= f2 <= f3 <= f4\.> [P, G] = pitchtrack_kernel (1, 1, 1, -1, -2, 3, 4)
