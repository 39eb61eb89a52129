## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% unitsum_kernel in Octave: full, sparse and complex arrays against A/sum,
% the zero, negative and NaN sums, one result on request, and bad calls.

%!test
%! [x, t] = unitsum_kernel ([1 2; 3 4]);
%! assert (x, [0.1 0.2; 0.3 0.4], eps);
%! assert (t, 10);

%!test
%! rand ("seed", 4);
%! for shape = {[1 50], [50 1], [7 9], [2 3 4], [1100 1000]}
%!   A = rand (shape{1});
%!   [x, t] = unitsum_kernel (A);
%!   assert (t, sum (A(:)), 64 * eps);
%!   assert (x, A / t);         % exact: one division per value by the same sum
%! end

%!test
%! S = sparse ([1 3], [1 2], [1 3], 3, 3);
%! [x, t] = unitsum_kernel (S);
%! assert (issparse (x));
%! assert (x, sparse ([1 3], [1 2], [0.25 0.75], 3, 3));
%! assert (t, 4);
%! S = sprand (300, 200, 0.02);
%! [x, t] = unitsum_kernel (S);
%! assert (nnz (x), nnz (S));
%! assert (x, S / t);
%! assert (t, sum (nonzeros (S)), 1e-12 * t);

%!test
%! A = [1 3] + 1i * [5 -7];
%! [x, t] = unitsum_kernel (A);
%! assert (real (x), [0.25 0.75]);
%! assert (imag (x), [5 -7]);
%! assert (t, 4);
%! S = sparse ([2 1], [1 2], [2+1i, 2+9i], 2, 2);
%! x = unitsum_kernel (S);
%! assert (issparse (x));
%! assert (full (x), [0, 0.5+9i; 0.5+1i, 0]);

%!test
%! for A = {zeros(2, 3), [], zeros(0, 3), sparse(4, 4), [-1 -3], [2 -1]}
%!   [x, t] = unitsum_kernel (A{1});
%!   assert (x, A{1});
%!   assert (t, full (sum (A{1}(:))));
%! end
%! [x, t] = unitsum_kernel ([1 NaN 2]);
%! assert (x, [1 NaN 2]);
%! assert (isnan (t));

%!test
%! A = [1 1 2];
%! x = unitsum_kernel (A);
%! assert (x, [0.25 0.25 0.5]);
%! assert (A, [1 1 2]);

%!error <Exactly one input argument expected> unitsum_kernel ()
%!error <Exactly one input argument expected> unitsum_kernel (1, 2)
%!error <At most two output arguments expected> [a, b, c] = unitsum_kernel (1)
%!error <Input must be a double array> unitsum_kernel (single (1))
%!error <Input must be a double array> unitsum_kernel (int32 (1))
%!error <Input must be a double array> unitsum_kernel ({1})
%!error <Input must be a double array> unitsum_kernel (sparse (true))
