% Robustness of every built extension module: thousands of calls with random
% argument counts, shapes (0x0, 0x3, row, column, matrix), classes (double,
% single, int32, logical, char, cell, struct, sparse, complex) and requested
% result counts. Each call must return or raise an error; a crash of the
% module ends octave-cli and fails this test.

%!function args = valid_args (name)
%!  % A well-formed call of each module of this folder with random small sizes;
%!  % empty for modules without one here (their arguments stay fully random).
%!  switch name
%!    case 'instfreq_kernel'
%!      Nf = randi (16);
%!      args = {randn(1, randi ([0 80])), Nf, randi(20), randi(5), 8000, randi([0 Nf])};
%!    case 'boxoverlap_kernel'
%!      nA = randi ([0 5]); nB = randi ([0 5]);
%!      l = rand (1, nA); d = rand (1, nA); lb = rand (nB, 1); db = rand (nB, 1);
%!      args = {l, l + rand(1, nA), d + rand(1, nA), d, lb, lb + rand(nB, 1), db + rand(nB, 1), db, 0};
%!    case 'unitsum_kernel'
%!      args = {random_arg(40)};
%!    case 'rowscale_kernel'
%!      m = randi ([0 6]);
%!      args = {randn(m, randi ([0 6])), randn(1, max (0, m + randi ([-1 2])))};
%!    case 'pitchtrack_kernel'
%!      sz = [randi([0 8]) randi([0 5])];
%!      args = {rand(sz) * 1000, complex(randn (sz), randn (sz)), 30, 50, 100, 800, 1000};
%!    case 'chroma_kernel'
%!      sz = [randi([0 8]) randi([0 5])];
%!      args = {rand(sz) * 1000 + 20, rand(sz), 12};
%!      if rand () < 0.5
%!        args{end + 1} = rand () - 0.5;
%!      end
%!    otherwise
%!      args = {};
%!  end
%!endfunction

%!test
%! rand ("seed", 6); randn ("seed", 6);
%! rand ("state", 6); randn ("state", 6);
%! names = {'instfreq_kernel', 'pitchtrack_kernel', 'chroma_kernel', ...
%!          'boxoverlap_kernel', 'unitsum_kernel', 'rowscale_kernel'};
%! calls = 2500;
%! usual_nout = struct ('instfreq_kernel', 2, 'pitchtrack_kernel', 2, 'chroma_kernel', 2, ...
%!                      'boxoverlap_kernel', 2, 'unitsum_kernel', 2, 'rowscale_kernel', 1);
%! for m = 1:numel (names)
%!   name = names{m};
%!   if exist (name, 'file') ~= 3
%!     printf ('%s not built, skipped\n', name);
%!     continue;
%!   end
%!   f = str2func (name);
%!   quiet = strcmp (name, 'boxoverlap_kernel');
%!   returned = 0; raised = 0;
%!   for c = 1:calls
%!     args = mangle_args (valid_args (name), 10);
%!     if rand () < 0.5
%!       nout = usual_nout.(name);
%!     else
%!       nout = randi ([0 3]);
%!     end
%!     out = cell (1, nout);
%!     try
%!       if quiet
%!         % evalc keeps trace lines out of the log.
%!         if nout == 0
%!           evalc ('f (args{:});');
%!         else
%!           evalc ('[out{:}] = f (args{:});');
%!         end
%!       elseif nout == 0
%!         f (args{:});
%!       else
%!         [out{:}] = f (args{:});
%!       end
%!       returned++;
%!     catch
%!       raised++;
%!     end
%!   end
%!   printf ('%s: %d calls returned, %d raised an error\n', name, returned, raised);
%!   assert (returned + raised, calls);
%! end
%! % The session is still sound afterwards.
%! [x, t] = unitsum_kernel ([1 3]);
%! assert (x, [0.25 0.75]);

%!test
%! % Arrays of 2^31 elements or more are refused before anything is read.
%! big = sparse (2^31, 1);
%! [x, t] = unitsum_kernel (big);   % a sparse array costs only what it stores
%! assert (nnz (x), 0); assert (t, 0);
%! fail ("[a, b] = instfreq_kernel (big, 8, 8, 4, 8000, 5)", "full double");
%! fail ("rowscale_kernel (big, 1)", "full double");
