## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## Octave tests of the built chroma_kernel module: the worked cases, every
## message, negative whole chroma numbers and
## unusable frequencies, and random inputs against the plain transcription
## chroma_kernel_reference.m. Run with test ("chroma_kernel_test") with the
## module (either build) on the path; the environment variable CHROMA_REVISION
## ("current" or "earlier") names the revision that module was built with.

%!shared rev, cur
%! rev = getenv ("CHROMA_REVISION");
%! if (isempty (rev))
%!   rev = "current";
%! endif
%! cur = strcmp (rev, "current");

## 440 Hz and 1000 Hz, B = 12: positions 48 and about 62.213 (cells 50 and 71
## once each), the tie goes to the lower cell: offset 0, rows 0 and 2.
%!test
%! Cw = zeros (12, 1); Cw(1) = 1; Cw(3) = 2;
%! C = chroma_kernel ([440; 1000], [1; 2], 12);
%! assert (C, Cw);
%! if (cur)
%!   [C, off] = chroma_kernel ([440; 1000], [1; 2], 12);
%!   assert (C, Cw);
%!   assert (off, 0);
%!   [C, off] = chroma_kernel ([440; 1000], [1; 2], 12, 0.25);
%!   assert (C, Cw);
%!   assert (off, 0.25);
%!   [C, off] = chroma_kernel ([440; 1000], [1; 2], 12, []);   # empty: estimated
%!   assert (C, Cw);
%!   assert (off, 0);
%!   [C, off] = chroma_kernel ([440; 1000], [1; 2], 12, [0.25 0.4; 9 9]);   # first element
%!   assert (off, 0.25);
%! endif

## No estimate anywhere: all-zero C; the estimated offset is -0.5 (first cell).
## Weights of entries without an estimate add nothing.
%!test
%! C = chroma_kernel (zeros (4, 3), ones (4, 3), 12);
%! assert (C, zeros (12, 3));
%! if (cur)
%!   [C, off] = chroma_kernel (zeros (4, 3), ones (4, 3), 12);
%!   assert (off, -0.5);
%! endif

## Empty I: a B x N all-zero C, and the offset of no estimate (or the one given).
%!test
%! assert (chroma_kernel (zeros (0, 5), zeros (0, 5), 12), zeros (12, 5));
%! assert (chroma_kernel (zeros (3, 0), zeros (3, 0), 12), zeros (12, 0));
%! if (cur)
%!   [C, off] = chroma_kernel (zeros (0, 5), zeros (0, 5), 12);
%!   assert (off, -0.5);
%!   [C, off] = chroma_kernel ([], [], 12, 0.1);
%!   assert ({C, off}, {zeros(12, 0), 0.1});
%! endif

## Tuning: audio detuned by a quarter of a semitone moves the estimate by 0.25.
%!test
%! f = 27.5 * 2 .^ (((0:40)' + 0.25) / 12);
%! C = chroma_kernel (f, ones (41, 1), 12);
%! if (cur)
%!   [C, off] = chroma_kernel (f, ones (41, 1), 12);
%!   assert (off, 0.25, 1e-12);
%! endif
%! assert (C, accumarray (mod ((0:40)', 12) + 1, 1, [12 1]));

## Whole chroma numbers below zero fold into rows 0..B-1 of their own column:
## 13.75 Hz is 12 bins below 27.5 Hz (row 0), one semitone above it row 1;
## far lower frequencies still land in range and keep their weight.
%!test
%! I = [13.75, 440; 13.75 * 2^(1/12), 0; 1e-3, 440; 1e-300, 440];
%! S = [1 1; 2 1; 4 1; 8 1];
%! C = chroma_kernel (I, S, 12);
%! assert (size (C), [12 2]);
%! assert (C(1:2, 1), [1; 2]);
%! assert (sum (C), [15 3]);
%! assert (C, chroma_kernel_reference (I, S, 12, [], rev));
%! ## a supplied offset above 0.5: 220 Hz (position 36) -> 36 - 0.75 + 0.5 -> 35,
%! ## 27.5 * 2^(1/12) (position 1) -> 0, 13.75 Hz (position -12) -> -13 -> row 11;
%! ## 27.5 Hz itself sits exactly at position 0, which is never corrected: row 0
%! if (cur)
%!   [C, off] = chroma_kernel ([220; 27.5 * 2^(1/12); 13.75; 27.5], [1; 2; 4; 8], 12, 0.75);
%!   Cw = zeros (12, 1); Cw(12) = 5; Cw(1) = 10;
%!   assert (C, Cw);
%!   assert (off, 0.75);
%! endif

## Negative, infinite and NaN frequencies take no part: neither in the tuning
## estimate nor in the folding.
%!test
%! rand ("seed", 3);
%! I = 27.5 * 2 .^ (7 * rand (30, 6)); S = rand (30, 6);
%! J = I; J([1 5 9 40 77 100 150]) = [-440 Inf -Inf NaN -1e-3 -Inf NaN];
%! K = I; K([1 5 9 40 77 100 150]) = 0;
%! if (cur)
%!   [Cj, oj] = chroma_kernel (J, S, 12);
%!   [Ck, ok] = chroma_kernel (K, S, 12);
%!   assert (oj, ok);
%! else
%!   Cj = chroma_kernel (J, S, 12);
%!   Ck = chroma_kernel (K, S, 12);
%! endif
%! assert (Cj, Ck);
%! assert (all (isfinite (Cj(:))));

## Random spectrograms with zeros and unusable entries, several B, estimated
## and supplied offsets, against the plain transcription.
%!test
%! rand ("seed", 11);
%! for shape = [1 1; 7 1; 1 9; 40 30; 200 12]'
%!   M = shape(1); N = shape(2);
%!   I = 27.5 * 2 .^ (9 * rand (M, N) - 2);
%!   I(rand (M, N) < 0.2) = 0;
%!   I(rand (M, N) < 0.03) = -100;
%!   S = rand (M, N);
%!   for B = [1 3 12 24 36 100]
%!     if (cur)
%!       [C, off] = chroma_kernel (I, S, B);
%!       [Cr, offr] = chroma_kernel_reference (I, S, B, [], rev);
%!       assert (off, offr);
%!       assert (C, Cr, 1e-12);
%!       [C, off] = chroma_kernel (I, S, B, 0.37);
%!       [Cr, offr] = chroma_kernel_reference (I, S, B, 0.37, rev);
%!       assert (off, 0.37);
%!       assert (C, Cr, 1e-12);
%!     else
%!       assert (chroma_kernel (I, S, B), chroma_kernel_reference (I, S, B, [], rev), 1e-12);
%!     endif
%!   endfor
%! endfor

## Columns longer than the kernel's blocks, in a call large enough for its
## tables, against the plain transcription.
%!test
%! rand ("seed", 12);
%! I = 27.5 * 2 .^ (9 * rand (3000, 6) - 2);
%! I(rand (3000, 6) < 0.2) = 0;
%! S = rand (3000, 6);
%! if (cur)
%!   [C, off] = chroma_kernel (I, S, 12);
%!   [Cr, offr] = chroma_kernel_reference (I, S, 12, [], rev);
%!   assert (off, offr);
%!   assert (C, Cr, 1e-12);
%!   assert (chroma_kernel (I, S, 12, 0.37), chroma_kernel_reference (I, S, 12, 0.37, rev), 1e-12);
%! else
%!   assert (chroma_kernel (I, S, 12), chroma_kernel_reference (I, S, 12, [], rev), 1e-12);
%! endif

## A large call takes most cells and rows from tables, a small one from
## logarithms: 128 copies of a small I side by side give the small call's
## offset and 128 copies of its chromagram, bit for bit.
%!test
%! rand ("seed", 13);
%! I = 27.5 * 2 .^ (9 * rand (30, 32) - 1);
%! I(1:7:end) = 27.5 * 2 .^ (round (2400 * rand (1, 138) - 200) / 2400);   # at cell boundaries
%! I(1:11:end) = 0;
%! S = rand (30, 32);
%! for B = [12 36]
%!   if (cur)
%!     [C, off] = chroma_kernel (I, S, B);
%!     [Cb, offb] = chroma_kernel (repmat (I, 1, 128), repmat (S, 1, 128), B);
%!     assert (isequal (Cb, repmat (C, 1, 128)) && isequal (offb, off));
%!     [C, off] = chroma_kernel (I, S, B, 0.37);
%!     [Cb, offb] = chroma_kernel (repmat (I, 1, 128), repmat (S, 1, 128), B, 0.37);
%!     assert (isequal (Cb, repmat (C, 1, 128)) && isequal (offb, off));
%!   else
%!     C = chroma_kernel (I, S, B);
%!     assert (isequal (chroma_kernel (repmat (I, 1, 128), repmat (S, 1, 128), B), repmat (C, 1, 128)));
%!   endif
%! endfor

## The earlier revision's 100-cell histogram: the offset is the centre of the
## fullest cell, so in-tune input is corrected by 0.005 only.
%!test
%! if (! cur)
%!   I = 27.5 * 2 .^ (((1:24)' + 0.335) / 12);
%!   C = chroma_kernel (I, ones (24, 1), 12);
%!   assert (C, 2 * ones (12, 1));
%!   [Cr, off] = chroma_kernel_reference (I, ones (24, 1), 12, [], rev);
%!   assert (off, 0.335, 1e-12);
%!   assert (C, Cr);
%! endif

## The inputs are never written.
%!test
%! I = [440; 1000]; S = [1; 2];
%! C = chroma_kernel (I, S, 12);
%! assert (I, [440; 1000]);
%! assert (S, [1; 2]);

## Messages, in the order the checks are made.
%!error <Wrong number of inputs\.> C = chroma_kernel ()
%!error <Wrong number of inputs\.> C = chroma_kernel (1, 1)
%!error <Wrong number of inputs\.> C = chroma_kernel (1, 1, 12, 0, 0)
%!error <Sizes of argument one and two do not match\.> C = chroma_kernel (ones (4, 6), ones (6, 4), 12)
%!error <Sizes of argument one and two do not match\.> C = chroma_kernel (ones (4, 6), ones (4, 5), 12)
%!error <I must be a full double matrix\.> C = chroma_kernel (single (440), 1, 12)
%!error <I must be a full double matrix\.> C = chroma_kernel (sparse (440), 1, 12)
%!error <S must be a full double matrix\.> C = chroma_kernel (440, "a", 12)
%!error <S must be a full double matrix\.> C = chroma_kernel (440, struct (), 12)
%!error <I must be real frequencies in Hz\.> C = chroma_kernel (complex (440, 0), 1, 12)
%!error <I must be real frequencies in Hz\.> C = chroma_kernel ([440; 1000i], [1; 2], 12)
%!error <I must be real frequencies in Hz\.> C = chroma_kernel ([440; 1000] + 1i, [1; 2] + 1i, 12)
%!error <S must be real weights: pass abs \(S\)\.> C = chroma_kernel ([440; 1000], complex ([1; 2], 0), 12)
%!error <B must be a non-empty double value\.> C = chroma_kernel (440, 1, [])
%!error <B must be a non-empty double value\.> C = chroma_kernel (440, 1, int32 (12))
%!error <B must be a whole number of at least 1\.> C = chroma_kernel (440, 1, 0)
%!error <B must be a whole number of at least 1\.> C = chroma_kernel (440, 1, 0.9)
%!error <B must be a whole number of at least 1\.> C = chroma_kernel (440, 1, -12)
%!error <B must be a whole number of at least 1\.> C = chroma_kernel (440, 1, NaN)
%!error <B must be a whole number of at least 1\.> C = chroma_kernel ([], [], 0)
%!error <B must be a whole number of at least 1\.> C = chroma_kernel (440, 1, 12.7)
%!error <The chromagram must have fewer than 2\^31 elements\.> C = chroma_kernel (ones (1, 4), ones (1, 4), 2^30)
%!error <The chromagram must have fewer than 2\^31 elements\.> C = chroma_kernel (440, 1, Inf)

## The messages that differ between the revisions.
%!test
%! if (cur)
%!   fail ("chroma_kernel ([440; 1000], [1; 2], 12)", "One or two outputs required\\.");
%!   fail ("[a, b, c] = chroma_kernel ([440; 1000], [1; 2], 12)", "One or two outputs required\\.");
%!   fail ("C = chroma_kernel (440, 1, 12, int32 (0))", "offset must be a full double matrix\\.");
%!   fail ("C = chroma_kernel (440, 1, 12, {0})", "offset must be a full double matrix\\.");
%! else
%!   fail ("chroma_kernel ([440; 1000], [1; 2], 12)", "Exactly one output required\\.");
%!   fail ("[C, off] = chroma_kernel ([440; 1000], [1; 2], 12)", "Exactly one output required\\.");
%!   fail ("C = chroma_kernel ([440; 1000], [1; 2], 12, 0)", "Wrong number of inputs\\.");
%! endif
