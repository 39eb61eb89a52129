## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% Robustness of every built extension module (either build): thousands of
% calls with random argument counts, shapes (0x0, 0x3, row, column, matrix),
% classes (double, single, int32, logical, char, cell, struct, sparse,
% complex) and requested result counts, many of them well-formed calls, with
% awkward values (NaN, Inf, negative and tiny frequencies, B below 1, huge
% offsets) for the spectral modules. Every call must either return or raise
% one of the module's own messages (the string literals of its source, which
% the environment variable MEX_SOURCE_DIR locates), behind the module's name;
% a crash of the module ends octave-cli and fails this test. PITCHTRACK_RULE
% and CHROMA_REVISION name what the modules on the path were built with.

%!function msgs = module_messages (name)
%!  % Every sentence the module's source can report, behind the module's name.
%!  src = fileread (fullfile (getenv ('MEX_SOURCE_DIR'), [name '.cpp']));
%!  tok = regexp (src, '"([^"\\]*\.)"', 'tokens');
%!  msgs = cellfun (@(t) [name ': ' t{1}], tok, 'UniformOutput', false);
%!endfunction

%!test
%! rand ("seed", 6); randn ("seed", 6);
%! rand ("state", 6); randn ("state", 6);
%! earlier = strcmp (getenv ("CHROMA_REVISION"), "earlier");
%! % name, calls, usual result count, arguments of a mangled call at most
%! modules = {'instfreq_kernel',   2500, 2, 10
%!            'boxoverlap_kernel', 2500, 2, 10
%!            'unitsum_kernel',    2500, 2, 10
%!            'rowscale_kernel',   2500, 1, 10
%!            'pitchtrack_kernel', 4000, 2, 9
%!            'chroma_kernel',     4000, 2 - earlier, 9};
%! for m = 1:rows (modules)
%!   [name, calls, usual, maxargs] = modules{m, :};
%!   assert (any (exist (name, 'file') == [2 3]), [name ' is not on the path']);
%!   msgs = module_messages (name);
%!   assert (numel (msgs) >= 3, [name ': no messages found in its source']);
%!   f = str2func (name);
%!   quiet = strcmp (name, 'boxoverlap_kernel');
%!   returned = 0; raised = 0;
%!   for c = 1:calls
%!     args = mangle_args (valid_call_args (name, earlier), maxargs);
%!     if rand () < 0.6
%!       nout = usual;
%!       if strcmp (name, 'chroma_kernel') && rand () < 0.5
%!         nout = 1;
%!       end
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
%!     catch err
%!       if ! any (strcmp (err.message, msgs))
%!         error ('%s, call %d with %d arguments and %d results: unexpected error "%s"', ...
%!                name, c, numel (args), nout, err.message);
%!       end
%!       raised++;
%!     end
%!   end
%!   printf ('%s: %d calls returned, %d raised one of its messages\n', name, returned, raised);
%!   assert (returned + raised, calls);
%!   assert (returned > calls / 8);   % plenty of calls got through to the computation
%!   assert (raised > calls / 8);     % and plenty were refused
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
%! fail ("C = chroma_kernel (big, big, 12)", "full double");
%! big = zeros (0, 2^31);
%! fail ("[P, G] = pitchtrack_kernel (big, big, 1, 1, 2, 3, 4)", "fewer than 2\\^31 elements");
%! if (strcmp (getenv ("CHROMA_REVISION"), "earlier"))
%!   fail ("C = chroma_kernel (big, big, 12)", "fewer than 2\\^31 elements");
%! else
%!   fail ("[C, o] = chroma_kernel (big, big, 12)", "fewer than 2\\^31 elements");
%! end
