% Robustness of pitchtrack_kernel and chroma_kernel (whichever rule and
% revision are on the path): thousands of calls with random argument counts,
% shapes (0x0, 0x3, row, column, matrix), classes (double, single, int32,
% logical, char, cell, struct, sparse, complex) and requested result counts,
% many of them well-formed calls with awkward values (NaN, Inf, negative and
% tiny frequencies, B below 1, huge offsets). Each call must return or raise
% an error; a crash of the module ends octave-cli and fails this test.

%!function I = some_freqs (M, N)
%!  I = 27.5 * 2 .^ (8 * rand (M, N) - 1);
%!  I(rand (M, N) < 0.2) = 0;
%!  odd = rand (M, N) < 0.1;
%!  specials = [NaN Inf -Inf -440 1e-300 5e-324 27.5 1e308];
%!  I(odd) = specials(randi (numel (specials), nnz (odd), 1));
%!endfunction

%!function args = valid_args (name)
%!  M = randi ([0 12]); N = randi ([0 8]);
%!  I = some_freqs (M, N);
%!  S = randn (M, N);
%!  if rand () < 0.5
%!    S = complex (S, randn (M, N));
%!  end
%!  switch name
%!    case 'pitchtrack_kernel'
%!      f = sort (500 * rand (1, 4));
%!      if rand () < 0.2
%!        f(randi (4)) = NaN;
%!      end
%!      args = {I, S, 10 * rand(), f(1), f(2), f(3), f(4)};
%!    case 'chroma_kernel'
%!      Bs = [12 12 24 1 0.5 0 -3 12.7 NaN 100];
%!      args = {I, abs(S), Bs(randi (numel (Bs)))};
%!      if rand () < 0.5 && ! strcmp (getenv ("CHROMA_REVISION"), "earlier")
%!        offs = {[], 0.25, -0.5, 0.75, 3.5, -1e6, 1e300, NaN, Inf, [0.1 0.2], 1 + 2i};
%!        args{end + 1} = offs{randi (numel (offs))};
%!      end
%!  end
%!endfunction

%!test
%! rand ("seed", 8); randn ("seed", 8);
%! rand ("state", 8); randn ("state", 8);
%! calls = 4000;
%! for name = {'pitchtrack_kernel', 'chroma_kernel'}
%!   f = str2func (name{1});
%!   returned = 0; raised = 0;
%!   for c = 1:calls
%!     args = mangle_args (valid_args (name{1}), 9);
%!     nout = randi ([0 3]);
%!     if rand () < 0.6   % mostly the result counts the module serves
%!       nout = 2;
%!       if strcmp (name{1}, 'chroma_kernel') && (rand () < 0.5 || strcmp (getenv ("CHROMA_REVISION"), "earlier"))
%!         nout = 1;
%!       end
%!     end
%!     out = cell (1, nout);
%!     try
%!       if nout == 0
%!         f (args{:});
%!       else
%!         [out{:}] = f (args{:});
%!       end
%!       returned++;
%!     catch
%!       raised++;
%!     end
%!   end
%!   printf ('%s: %d calls returned, %d raised an error\n', name{1}, returned, raised);
%!   assert (returned + raised, calls);
%!   assert (returned > calls / 8);   % plenty of calls got through to the computation
%! end

%!test
%! % Sizes of 2^31 elements or more are refused before anything is read.
%! big = zeros (0, 2^31);
%! fail ("[P, G] = pitchtrack_kernel (big, big, 1, 1, 2, 3, 4)", "fewer than 2\\^31 elements");
%! if (strcmp (getenv ("CHROMA_REVISION"), "earlier"))
%!   fail ("C = chroma_kernel (big, big, 12)", "fewer than 2\\^31 elements");
%! else
%!   fail ("[C, o] = chroma_kernel (big, big, 12)", "fewer than 2\\^31 elements");
%! end
%! fail ("C = chroma_kernel (sparse (2^31, 1), sparse (2^31, 1), 12)", "full double");
