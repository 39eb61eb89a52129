% -*- texinfo -*-
% @deftypefn  {} {@var{area} =} boxoverlap_kernel (@var{lA}, @var{rA}, @var{uA}, @var{dA}, @var{lB}, @var{rB}, @var{uB}, @var{dB}, @var{trace})
% @deftypefnx {} {[@var{area}, @var{norm}] =} boxoverlap_kernel (@dots{})
% Pairwise intersection areas of two sets of rectangles, plain and relative.
%
% Every axis-aligned rectangle of set A is compared with every rectangle of
% set B.  A rectangle is given by its four edges: left (smaller x), right
% (larger x), upper (larger y) and lower (smaller y), in any one unit
% (seconds and Hz for regions of a spectrogram, say).
%
% Arguments:
% @table @var
% @item lA, rA, uA, dA
% The left, right, upper and lower edges of the nA rectangles of set A, real
% double vectors (row or column alike; of a matrix the first nA values in
% storage order; an array of more dimensions is refused).  nA is the larger dimension of
% @var{lA}; the other three must hold at least nA values.
% @item lB, rB, uB, dB
% The same for the nB rectangles of set B.
% @item trace
% When its first element is not zero, one line
% @samp{j=J,i=I,overlap=AREA, norm=NORM} is printed for each overlapping
% pair, with I and J counted from 0, all pairs with rectangle 0 of B first.
% @end table
%
% Results, both nA x nB real:
% @table @var
% @item area
% @code{area(i, j)}: the area of the intersection of rectangle i of A and
% rectangle j of B, in the square of the edges' unit; 0 when they do not
% overlap (rectangles that share only an edge or a corner do not).
% @item norm
% The intersection divided by the area of the larger of the two rectangles
% (the smaller of the two ratios), from 0 to 1: 1 means the rectangles are
% equal.  It is computed only when asked for.
% @end table
% A rectangle whose right edge lies left of its left edge, or whose upper
% edge lies below its lower edge, overlaps nothing.  Where an edge is NaN
% the value from set B is taken in the comparisons.
%
% Errors, each ending the call with this message:
% @itemize
% @item "Exactly nine input arguments expected."
% @item "At most two output arguments expected."
% @item "Every input must be a full double array."
% @item "Every input must be a vector or a matrix, not an array of more
% dimensions."
% @item "Every edge list of set A must hold as many values as the larger
% dimension of its left edges.", likewise for set B
% @item "The trace switch must not be empty." (when both sets are non-empty)
% @item "An input has too many elements.", "Result would have too many
% elements."
% @item "Unable to allocate space for output."
% @end itemize
%
% Memory: each result takes 8 * nA * nB bytes.  The Octave-native build
% (what @code{cmake --install} and @code{pkg install} give) hands the results
% to Octave without a copy (measured, both results: 2.00 times one result).
% In the MEX build each is copied once as the call returns in Octave, so a
% call briefly needs 16 * nA * nB bytes per result (measured: 3.99).
%
% Example: a unit square against one shifted by half a unit each way.
% @example
% [area, norm] = boxoverlap_kernel (0, 1, 1, 0, 0.5, 1.5, 1.5, 0.5, 0)   % 0.25, 0.25
% @end example
% @end deftypefn

% SPDX-License-Identifier: MIT
% (After the help text: MATLAB shows the first comment block as help.)

%!test
%! [area, norm] = boxoverlap_kernel (0, 1, 1, 0, 0.5, 1.5, 1.5, 0.5, 0);
%! assert ([area, norm], [0.25, 0.25]);
%! ## A (0..2 x 0..2) holds B (0..1 x 0..1): area 1, relative to A's 4.
%! [area, norm] = boxoverlap_kernel (0, 2, 2, 0, 0, 1, 1, 0, 0);
%! assert ([area, norm], [1, 0.25]);

%!test
%! ## nA x nB, rows for set A whatever the orientation; shared edges are no overlap.
%! [area, norm] = boxoverlap_kernel ([0 5 0], [1 6 1], [1 1 1], [0 0 0], [0; 1], [1; 2], [1; 1], [0; 0], 0);
%! assert (area, [1 0; 0 0; 1 0]);
%! assert (norm, [1 0; 0 0; 1 0]);
%! assert (size (boxoverlap_kernel ([], [], [], [], 0, 1, 1, 0, [])), [0 1]);

%!test
%! out = evalc ("boxoverlap_kernel (0, 1, 1, 0, 0.5, 1.5, 1.5, 0.5, 1);");
%! assert (out, "j=0,i=0,overlap=0.250, norm=0.250\n");
%! assert (evalc ("boxoverlap_kernel (0, 1, 1, 0, 0.5, 1.5, 1.5, 0.5, 0);"), "");

%!error <Exactly nine input arguments expected> boxoverlap_kernel (0, 1, 1, 0, 0, 1, 1, 0)
%!error <Every edge list of set A must hold> boxoverlap_kernel ([0 1], 1, [1 1], [0 0], 0, 1, 1, 0, 0)
%!error <The trace switch must not be empty> boxoverlap_kernel (0, 1, 1, 0, 0, 1, 1, 0, [])
%!error <Every input must be a vector or a matrix, not an array of more dimensions\.> boxoverlap_kernel (zeros (1, 1, 2), 1, 1, 0, 0, 1, 1, 0, 0)

%!test
%! ## Empty sets: both results, nA x nB.
%! [area, norm] = boxoverlap_kernel ([], [], [], [], [0 1], [1 2], [1 1], [0 0], 0);
%! assert ({size(area), size(norm)}, {[0 2], [0 2]});

%!demo
%! ## Detected note regions (seconds x Hz) against reference notes.
%! det = [0.00 0.52 450 430; 0.50 1.00 528 515];      # left right upper lower
%! ref = [0.00 0.50 445 435; 0.50 1.00 530 520];
%! [area, norm] = boxoverlap_kernel (det(:,1), det(:,2), det(:,3), det(:,4), ...
%!                                   ref(:,1), ref(:,2), ref(:,3), ref(:,4), 1)
