% -*- texinfo -*-
% @deftypefn {} {@var{B} =} rowscale_kernel (@var{A}, @var{v})
% Scale every row of a matrix by one element of a vector, diag (v) * A.
%
% @var{A} is an M x N real double matrix, or an array of more dimensions,
% whose rows (first index) are scaled page by page; @var{B} has its shape.  @var{v} is a double array read as
% a flat list in storage order: its first M elements are used, so a row and
% a column vector serve alike, and further elements are ignored.  @var{B} is
% a new M x N real matrix with @code{B(r, c) = A(r, c) * v(r)}, the same as
% @code{A .* v(1:M)(:)}, one IEEE multiplication per element (a 0 in
% @var{v} times an infinity or NaN in @var{A} gives NaN).  Only real parts
% are read, and @var{B} is always real.
%
% Errors, each ending the call with this message:
% @itemize
% @item "Exactly two input arguments expected."
% @item "At most one output argument expected."
% @item "A must be a full double matrix.", "v must be a full double array."
% @item "v must have at least as many elements as A has rows." (not checked
% when @var{A} is empty)
% @item "A has too many elements."
% @item "Unable to allocate space for output."
% @end itemize
%
% Memory: @var{B} takes 8 bytes per element.  The Octave-native build (what
% @code{cmake --install} and @code{pkg install} give) hands it to Octave
% without a copy: a call needs one @var{B} (measured: 1.00 times its size).
% In the MEX build it is copied once as the call returns in Octave, so a call
% briefly holds two (measured: 1.98).
%
% Example: weighting the bins (rows) of a spectrogram.
% @example
% B = rowscale_kernel ([1 2; 3 4], [10 100])     % [10 20; 300 400]
% @end example
% @seealso{unitsum_kernel}
% @end deftypefn

% SPDX-License-Identifier: MIT
% (After the help text: MATLAB shows the first comment block as help.)

%!test
%! assert (rowscale_kernel ([1 2; 3 4], [10; 100]), [10 20; 300 400]);
%! assert (rowscale_kernel ([1 2; 3 4], [10 100 7]), [10 20; 300 400]);

%!test
%! ## IEEE products, a real result, and an empty A needs no v.
%! assert (rowscale_kernel ([Inf 1; 2 3], [0; 1]), [NaN 0; 2 3]);
%! assert (rowscale_kernel ([1+1i; 2], [2; 3]), [2; 6]);
%! assert (size (rowscale_kernel (zeros (0, 3), [])), [0 3]);

%!test
%! ## Element by element: an array of more dimensions keeps its shape.
%! A = reshape (1:12, 3, 2, 2);
%! B = rowscale_kernel (A, [1 2 3]);
%! assert (size (B), [3 2 2]);
%! assert (B, A .* [1; 2; 3]);
%! assert (size (rowscale_kernel (zeros (0, 2, 3), [])), [0 2 3]);

%!error <Exactly two input arguments expected> rowscale_kernel (1)
%!error <v must have at least as many elements as A has rows> rowscale_kernel (ones (3, 2), [1 2])
%!error <A must be a full double matrix> rowscale_kernel (sparse (1), 1)

%!demo
%! ## Bins of a random spectrogram weighted by a rising ramp.
%! A = rand (4, 3)
%! B = rowscale_kernel (A, (1:4) / 4)
