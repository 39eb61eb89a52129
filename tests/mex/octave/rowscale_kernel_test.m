## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% rowscale_kernel in Octave: against A .* v(:), row and column vectors,
% longer vectors, empty matrices, IEEE products, and bad calls.

%!test
%! assert (rowscale_kernel ([1 2; 3 4], [10; 100]), [10 20; 300 400]);
%! assert (rowscale_kernel ([1 2; 3 4], [10 100]), [10 20; 300 400]);
%! assert (rowscale_kernel ([1 2; 3 4], [10 100 7 8]), [10 20; 300 400]);

%!test
%! rand ("seed", 5);
%! A = rand (37, 23); v = rand (1, 37);
%! assert (rowscale_kernel (A, v), A .* v(:));
%! assert (rowscale_kernel (A, v'), A .* v(:));
%! A = rand (400, 300); v = rand (400, 1);   % a result Octave makes
%! assert (rowscale_kernel (A, v), A .* v);

%!test
%! assert (size (rowscale_kernel (zeros (0, 3), [])), [0 3]);
%! assert (size (rowscale_kernel (zeros (4, 0), [])), [4 0]);
%! assert (size (rowscale_kernel ([], [])), [0 0]);

%!test
%! B = rowscale_kernel ([NaN 1; Inf 2], [0; NaN]);
%! assert (isnan (B(1, 1)) && B(1, 2) == 0 && all (isnan (B(2, :))));
%! B = rowscale_kernel ([1 2] + 1i, [2 3]);
%! assert (isreal (B));
%! assert (B, [2 4]);

%!error <Exactly two input arguments expected> rowscale_kernel (1)
%!error <Exactly two input arguments expected> rowscale_kernel (1, 2, 3)
%!error <At most one output argument expected> [a, b] = rowscale_kernel (1, 2)
%!error <A must be a full double matrix> rowscale_kernel (single (1), 2)
%!error <A must be a full double matrix> rowscale_kernel (sparse (1), 2)
%!error <v must be a full double array> rowscale_kernel (1, int32 (2))
%!error <v must have at least as many elements as A has rows> rowscale_kernel (ones (3, 2), [1 2])
