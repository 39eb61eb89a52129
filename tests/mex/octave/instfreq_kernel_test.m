## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% instfreq_kernel in Octave: its block transforms against the frame-by-frame
% reference on random signals for every placement case, the shapes of the
% results, the zero rule, and the messages of bad calls.

%!function check (x, Nf, W, H, SR, K)
%!  [I, S] = instfreq_kernel (x, Nf, W, H, SR, K);
%!  [Ir, Sr] = instfreq_kernel_reference (x, Nf, W, H, SR, K);
%!  assert (size (I), size (Ir));
%!  assert (size (S), size (Sr));
%!  % FFTW may plan a block of columns differently from one column, so the
%!  % transforms agree to a few ulps of their scale, not bit for bit. S is
%!  % linear in them; I divides by |B|^2, so it is compared weighted by |B|^2
%!  % (a bin of almost no energy has an ill-conditioned frequency).
%!  tol = 16 * eps * max (abs (Sr(:)));
%!  assert (real (S), real (Sr), tol);
%!  assert (imag (S), imag (Sr), tol);
%!  w = abs (Sr) .^ 2;
%!  assert ((I - Ir) .* w, zeros (size (I)), 16 * eps * max (abs (Ir(:)) .* w(:)));
%!  % The zero rule picks the same bins.
%!  assert (I == 0 & S == 0, Ir == 0 & Sr == 0);
%!endfunction

%!test
%! rand ("seed", 1); randn ("seed", 1);
%! % (Nf, W) for W = Nf, W < Nf and W > Nf with odd and even Nf.
%! cases = [8 8; 8 4; 5 3; 4 7; 5 8; 9 9; 9 4; 7 12; 16 5; 6 11; 64 64; 63 40];
%! for i = 1:rows (cases)
%!   Nf = cases(i, 1); W = cases(i, 2);
%!   for H = [1 3 W]
%!     x = randn (1, W + 37 * H + randi (H));
%!     check (x, Nf, W, H, 22050, randi ([1 Nf]));
%!   end
%! end

%!test
%! % Long enough that the kernel splits the frames into several blocks.
%! randn ("seed", 2);
%! x = randn (200000, 1);
%! check (x, 1024, 1024, 64, 22050, 513);
%! check (x(1:20000), 2048, 1500, 100, 44100, 1025);

%!test
%! % Frame count: trunc ((L - W) / H) + 1; a row and a column are the same signal.
%! x = randn (1000, 1);
%! [I, S] = instfreq_kernel (x, 256, 256, 128, 8000, 129);
%! assert (size (I), [129 6]);
%! assert (size (S), [129 6]);
%! [I2, S2] = instfreq_kernel (x', 256, 256, 128, 8000, 129);
%! assert (isequal (I, I2) && isequal (S, S2));

%!test
%! % W = 1: the window is 0 and so is everything; an all-zero frame gives a zero column.
%! [I, S] = instfreq_kernel (randn (1, 50), 8, 1, 3, 8000, 8);
%! assert (all (I(:) == 0) && all (S(:) == 0));
%! x = randn (1, 24); x(9:16) = 0;
%! [I, S] = instfreq_kernel (x, 8, 8, 8, 8000, 5);
%! assert (I(:, 2), zeros (5, 1));
%! assert (S(:, 2), zeros (5, 1));
%! assert (all (S(:, 1) ~= 0));

%!test
%! % A complex signal contributes only its real part; K = 0 gives 0 x F results.
%! x = randn (1, 300) + 1i * randn (1, 300);
%! [I, S] = instfreq_kernel (x, 32, 32, 8, 8000, 17);
%! [I2, S2] = instfreq_kernel (real (x), 32, 32, 8, 8000, 17);
%! assert (I, I2);
%! assert (S, S2);
%! [I, S] = instfreq_kernel (x, 32, 32, 8, 8000, 0);
%! assert (size (I), [0 34]);

%!test
%! % A sinusoid at a bin's centre is estimated there.
%! SR = 8000; n = 0:4095;
%! x = cos (2 * pi * 1000 * n / SR);
%! [I, S] = instfreq_kernel (x, 256, 256, 64, SR, 129);
%! [~, j] = max (abs (S(:, 10)));
%! assert (I(j, 10), 1000, 1e-6);

%!error <Exactly six input arguments expected> instfreq_kernel (1, 2, 3)
%!error <Exactly six input arguments expected> instfreq_kernel ()
%!error <Exactly two output arguments expected> I = instfreq_kernel (randn (1, 64), 8, 8, 4, 8000, 5)
%!error <Exactly two output arguments expected> [a, b, c] = instfreq_kernel (randn (1, 64), 8, 8, 4, 8000, 5)
%!error <The signal must be a full double array> [a, b] = instfreq_kernel (single (randn (1, 64)), 8, 8, 4, 8000, 5)
%!error <The signal must be a full double array> [a, b] = instfreq_kernel (sparse (randn (1, 64)), 8, 8, 4, 8000, 5)
%!error <Nf must be a non-empty double array> [a, b] = instfreq_kernel (randn (1, 64), [], 8, 4, 8000, 5)
%!error <W must be a non-empty double array> [a, b] = instfreq_kernel (randn (1, 64), 8, int32 (8), 4, 8000, 5)
%!error <SR must be a non-empty double array> [a, b] = instfreq_kernel (randn (1, 64), 8, 8, 4, {8000}, 5)
%!error <Nf must be a number within the 32-bit integer range> [a, b] = instfreq_kernel (randn (1, 64), NaN, 8, 4, 8000, 5)
%!error <H must be a number within the 32-bit integer range> [a, b] = instfreq_kernel (randn (1, 64), 8, 8, 2^31, 8000, 5)
%!error <Nf must be at least 1> [a, b] = instfreq_kernel (randn (1, 64), 0, 8, 4, 8000, 5)
%!error <W must be at least 1> [a, b] = instfreq_kernel (randn (1, 64), 8, 0, 4, 8000, 5)
%!error <H must be at least 1> [a, b] = instfreq_kernel (randn (1, 64), 8, 8, 0, 8000, 5)
%!error <K must lie between 0 and Nf> [a, b] = instfreq_kernel (randn (1, 64), 8, 8, 4, 8000, 9)
%!error <K must lie between 0 and Nf> [a, b] = instfreq_kernel (randn (1, 64), 8, 8, 4, 8000, -1)
%!error <The signal must hold at least W samples> [a, b] = instfreq_kernel (randn (1, 7), 8, 8, 4, 8000, 5)
