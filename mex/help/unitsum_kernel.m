% -*- texinfo -*-
% @deftypefn  {} {@var{X} =} unitsum_kernel (@var{A})
% @deftypefnx {} {[@var{X}, @var{total}] =} unitsum_kernel (@var{A})
% Copy of an array, full or sparse, scaled so that its values sum to one.
%
% @var{A} is a double array of any shape, full or sparse, real or complex.
% @var{X} is a copy of it with the same shape, storage form and sparsity
% pattern, whose stored real values are divided by their sum when that sum
% is greater than zero; otherwise (a sum that is zero, negative or NaN)
% @var{X} equals @var{A}.  @var{total} is that sum before scaling, a real
% scalar, returned in every case.
%
% Stored values: every element of a full array; of a sparse array only the
% values it stores, so a sparse array costs its stored values, never its full
% size.  Only real parts are summed and scaled: the imaginary parts of a
% complex array are copied unchanged.  Negative values are summed like any
% other (@code{[3 -1]} gives @code{[1.5 -0.5]}); checking the signs is left
% to the caller.
%
% Errors, each ending the call with this message:
% @itemize
% @item "Exactly one input argument expected."
% @item "At most two output arguments expected."
% @item "Input must be a double array."
% @item "Input has too many elements."
% @item "Unable to allocate space for output."
% @end itemize
%
% Memory: the Octave-native build (what @code{cmake --install} and
% @code{pkg install} give) makes @var{X} once and hands it to Octave without a
% copy: a call needs one @var{X} (measured on a full real array: 1.00 times
% its size).  In the MEX build @var{X} is copied once more as the call
% returns in Octave, so a call briefly holds two (measured: 1.98).
%
% Example: a weight vector that sums to one.
% @example
% [X, total] = unitsum_kernel ([1 2; 3 4])     % X = [0.1 0.2; 0.3 0.4], total = 10
% @end example
% @seealso{rowscale_kernel}
% @end deftypefn

% SPDX-License-Identifier: MIT
% (After the help text: MATLAB shows the first comment block as help.)

%!test
%! [X, total] = unitsum_kernel ([1 2; 3 4]);
%! assert (X, [0.1 0.2; 0.3 0.4], eps);
%! assert (total, 10);

%!test
%! ## Sparse stays sparse with its pattern; imaginary parts are not scaled.
%! [X, total] = unitsum_kernel (sparse ([1 0 3]));
%! assert (issparse (X));
%! assert (X, sparse ([0.25 0 0.75]));
%! assert (total, 4);
%! [X, total] = unitsum_kernel ([1+2i, 3]);
%! assert (X, [0.25+2i, 0.75]);
%! assert (total, 4);

%!test
%! ## A sum that is not positive leaves the copy unchanged.
%! [X, total] = unitsum_kernel ([-1 -3]);
%! assert ([X, total], [-1 -3 -4]);
%! [X, total] = unitsum_kernel (zeros (2, 0));
%! assert (size (X), [2 0]);
%! assert (total, 0);

%!test
%! ## Element by element: shape kept for any number of dimensions.
%! [X, total] = unitsum_kernel (ones (2, 3, 4));
%! assert (size (X), [2 3 4]);
%! assert ({X, total}, {ones(2, 3, 4) / 24, 24});
%! [X, total] = unitsum_kernel (zeros (2, 0, 3));
%! assert ({size(X), total}, {[2 0 3], 0});

%!error <Exactly one input argument expected> unitsum_kernel ()
%!error <At most two output arguments expected> [a, b, c] = unitsum_kernel (1)
%!error <Input must be a double array> unitsum_kernel (int8 (1))

%!demo
%! ## A histogram of note durations as a distribution.
%! counts = [12 30 7 1];
%! [p, n] = unitsum_kernel (counts);
%! printf ("%d notes; shares %s\n", n, mat2str (p, 3));
