% -*- texinfo -*-
% @deftypefn  {} {[@var{P}, @var{cost}] =} align_path_kernel (@var{D}, @var{steps})
% @deftypefnx {} {[@var{P}, @var{cost}] =} align_path_kernel (@var{X}, @var{Y}, @var{steps})
% @deftypefnx {} {[@var{P}, @var{cost}] =} align_path_kernel (@dots{}, "subsequence")
% @deftypefnx {} {[@var{P}, @var{cost}] =} align_path_kernel (@dots{}, "band", @var{B})
% Cheapest monotonic path through a cost matrix, to align a score with its recording (dynamic time warping).
%
% @var{D} is an M x N real cost matrix: row i is a frame of the score,
% column j a frame of the recording.  Or the cost is the cosine distance of
% the columns of two feature matrices, @var{X} (K x M, the score) and
% @var{Y} (K x N, the recording), computed as the path needs it, so that no
% M x N matrix is made: @code{1 - x'*y / (norm (x) * norm (y))}, in single
% precision, never below 0; two columns of zeros cost 0, one column of zeros
% against another column 1.
%
% A path is a list of cells, each one step from the one before: (1,1) to
% the next row and column, (1,0) to the next row (the score moves on, the
% recording holds), (0,1) to the next column.  Each step adds the cost of
% the cell it reaches times its weight; @var{steps} holds the three
% weights, @code{[w11 w10 w01]}, each positive and finite.  @code{[1 1 1]}
% favours the diagonal (a diagonal step does the work of two others at the
% price of one); @code{[2 1 1]} favours no direction, so that the cost of a
% path is that of the cells on both axes it covers.  The first cell adds
% its own cost.  The path runs from (1,1) to (M,N); on equal costs a step
% (1,1) is taken before (0,1), and (0,1) before (1,0).
%
% With @qcode{"subsequence"} the recording holds an excerpt of the score:
% the recording is matched whole to a part of the score, so the path
% starts at any row of column 1 and ends at any row of column N, the row
% where it ends being the cheapest (the first of equal ones).  (For the
% converse, a whole recording of which the score is a part, pass
% @code{D.'} and swap the (1,0) and (0,1) weights.)
%
% With @qcode{"band"}, @var{B} (2 x N) keeps the path within rows
% @code{B(1,j)} to @code{B(2,j)} of column j: whole numbers from 1 to M,
% first and last rows that never go back from one column to the next.
% Only the cells of the band are computed and kept: a second, finer pass
% near a first path costs little.  Without @qcode{"subsequence"} the band
% must hold (1,1) and (M,N).  An Inf cost forbids a cell.
%
% @var{P} is L x 2: the path's cells, rows in column 1 and columns in
% column 2, 1-based, from the first cell to the last.  @var{cost} is the
% path's total.
%
% Errors, each ending the call with this message; the session goes on:
% @itemize
% @item "Wrong number of inputs: align_path_kernel (D, steps, ...) or
% align_path_kernel (X, Y, steps, ...)."
% @item "At most two outputs: [P, cost]."
% @item "D must be a real full double matrix (score frames x recording
% frames).", likewise for X and Y; "D must have at least one row and one
% column.", "X and Y must have at least one row and one column each."
% @item "X and Y must have the same number of rows (features): X has 12, Y
% has 13."
% @item "X(3, 7) is NaN: features must be finite." (or infinite, or Y)
% @item "D(3, 7) is NaN: a cost must be a number (Inf forbids a cell)." (or -Inf)
% @item "steps must be three weights [w11 w10 w01] (the diagonal step, a
% step along the score, a step along the recording), each positive and
% finite."
% @item "Unknown option: the options are "subsequence" and "band", B.",
% ""band" must be followed by B."
% @item "The band B must be a real full double 2 x N matrix: ...", "The
% band's column 7 must hold two whole row numbers, 1 <= first <= last <=
% 30: it holds [5 3].", "The band must not go back: ...", "The band must
% hold the path's first cell (1, 1) and last cell (M, N), or use
% "subsequence"."
% @item "Too many cells: ... at most 2^32 = 4294967296, whose way back takes
% 1 GiB; give a band, or fewer frames."
% @item "No path of finite cost: every path crosses an Inf cost or leaves
% the band."
% @item "Unable to allocate work memory.", "Unable to allocate space for output."
% @end itemize
%
% Time and memory: one pass over the cells (of the band), one anti-diagonal
% at a time, and the way back from the last cell.  The way back keeps 2
% bits a cell (the step that reached it); everything else is O(M + N)
% (with the cosine form, the features once more in single precision).  Five
% minutes against five minutes at 23 ms frames, 13000 x 13000 cells from
% two 12 x 13000 chromagrams, take about 0.6 s and 45 MB
% (@file{bench/align_bench.m}); the D form reads D where it lies.
%
% Example: the path through a small cost matrix.
% @example
% D = [0 1 1; 1 0 1; 1 1 0; 1 1 0];
% [P, cost] = align_path_kernel (D, [1 1 1])   % P = [1 1; 2 2; 3 3; 4 3], cost = 0
% @end example
% @seealso{align_midi_audio, midi_chromagram, audio_chromagram}
% @end deftypefn

% SPDX-License-Identifier: MIT
% (After the help text: MATLAB shows the first comment block as help.)

%!test
%! D = [0 1 1; 1 0 1; 1 1 0; 1 1 0];
%! [P, cost] = align_path_kernel (D, [1 1 1]);
%! assert (P, [1 1; 2 2; 3 3; 4 3]);
%! assert (cost, 0);

%!test
%! ## The weights: a diagonal step costs w11 times its cell.
%! [P, cost] = align_path_kernel (ones (3, 3), [2 1 1]);
%! assert (P, [1 1; 2 2; 3 3]);
%! assert (cost, 1 + 2 + 2);
%! [P, cost] = align_path_kernel (ones (3, 3), [5 1 1]);
%! assert (cost, 5);
%! assert (rows (P), 5);

%!test
%! ## The cosine form gives the path of its cost matrix.
%! X = [1 0 0 1; 0 1 0 0; 0 0 1 0];
%! Y = [1 1 0 0 0 1; 0 0 1 0 0 0; 0 0 0 1 1 0];
%! U = @(A) A ./ sqrt (sum (A .^ 2));
%! D = 1 - U (X)' * U (Y);
%! [P1, c1] = align_path_kernel (X, Y, [1 1 1]);
%! [P2, c2] = align_path_kernel (D, [1 1 1]);
%! assert (P1, P2);
%! assert (c1, c2, 1e-6);
%! assert (P1(:,2)', 1:6);

%!test
%! ## An excerpt: the recording matches rows 4 to 6 of the score.
%! X = eye (8);
%! Y = X(:, 4:6);
%! [P, cost] = align_path_kernel (X, Y, [1 1 1], "subsequence");
%! assert (P, [4 1; 5 2; 6 3]);
%! assert (cost, 0);

%!test
%! ## A band around the diagonal gives the same path as no band.
%! rand ("seed", 3);
%! D = rand (40, 50);
%! [P, cost] = align_path_kernel (D, [2 1 1]);
%! B = [max(1, round ((1:50) * 0.8) - 10); min(40, round ((1:50) * 0.8) + 10)];
%! B(1,1) = 1;
%! B(2,end) = 40;
%! if (all (P(:,1)' >= B(1, P(:,2)) & P(:,1)' <= B(2, P(:,2))))
%!   [Pb, cb] = align_path_kernel (D, [2 1 1], "band", B);
%!   assert (Pb, P);
%!   assert (cb, cost);
%! endif

%!error <D\(2, 1\) is NaN> align_path_kernel ([0 1; NaN 0], [1 1 1])
%!error <steps must be three weights> align_path_kernel (ones (2), [1 0 1])
%!error <steps must be three weights> align_path_kernel (ones (2), [1 1])
%!error <X and Y must have the same number of rows> align_path_kernel (ones (12, 3), ones (13, 4), [1 1 1])
%!error <No path of finite cost> align_path_kernel ([0 Inf Inf; Inf Inf 0], [1 1 1])
%!error <Unknown option> align_path_kernel (ones (2), [1 1 1], "sub")
%!error <The band must hold> align_path_kernel (ones (3), [1 1 1], "band", [2 2 2; 3 3 3])

%!demo
%! ## Two sequences of chords, the second played slower: where each chord
%! ## of the first lands in the second.
%! X = [1 0 0; 0 1 0; 0 0 1]';          # three chords, one frame each
%! Y = X(:, [1 1 2 2 2 3]);             # the same, held longer
%! [P, cost] = align_path_kernel (X, Y, [2 1 1])
