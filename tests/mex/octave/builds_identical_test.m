% SPDX-License-Identifier: MIT
% The two builds of the modules give the same results bit for bit (class,
% shape, storage form, complexity and every bit of every real and imaginary
% part), the same printed text and the same messages, on a table of calls
% of every module and on random calls. The environment variables
% MEX_BUILD_DIR and OCT_BUILD_DIR name the folders of the MEX build and of
% the Octave-native build, each put on the path in turn; CHROMA_REVISION
% names the revision of chroma_kernel they were built with.

%!function r = run_calls (dir, suffix)
%!  names = {'instfreq_kernel', 'pitchtrack_kernel', 'chroma_kernel', ...
%!           'boxoverlap_kernel', 'unitsum_kernel', 'rowscale_kernel'};
%!  clear (names{:});
%!  addpath (dir);
%!  rehash ();
%!  unwind_protect
%!    for i = 1:numel (names)
%!      w = which (names{i});
%!      assert (numel (w) > numel (suffix) && strcmp (w(end-numel(suffix)+1:end), suffix), ...
%!              '%s is %s, not the %s build', names{i}, w, suffix);
%!    end
%!    r = {};
%!    for c = call_table ()'
%!      r{end + 1} = one_call (c{:});
%!    end
%!    % Random calls: the same sequence for both builds.
%!    rand ('state', 11); randn ('state', 11);
%!    earlier = strcmp (getenv ('CHROMA_REVISION'), 'earlier');
%!    for i = 1:numel (names)
%!      for k = 1:300
%!        args = mangle_args (valid_call_args (names{i}, earlier), 8);
%!        r{end + 1} = one_call (names{i}, randi ([0 3]), args);
%!      end
%!    end
%!  unwind_protect_cleanup
%!    rmpath (dir);
%!    clear (names{:});
%!  end_unwind_protect
%!endfunction

%!function c = call_table ()
%!  % Rows of: module, results asked for, arguments.
%!  rand ('state', 5); randn ('state', 5);
%!  x = randn (1, 3000);
%!  [I, S] = instfreq_kernel (x, 64, 48, 16, 8000, 33);   % either build: inputs only
%!  n = 40;
%!  la = rand (n, 1); ra = la + rand (n, 1) / 3; da = rand (n, 1); ua = da + rand (n, 1) / 3;
%!  lb = rand (1, n); rb = lb + rand (1, n) / 3; db = rand (1, n); ub = db + rand (1, n) / 3;
%!  A = randn (7, 9); v = randn (9, 1);
%!  c = {
%!    'instfreq_kernel', 2, {x, 64, 48, 16, 8000, 33}
%!    'instfreq_kernel', 2, {complex(x, x(end:-1:1)), 32, 40, 7, 22050, 17}
%!    'instfreq_kernel', 2, {reshape(x(1:2000), 40, 50), 16, 16, 8, 100, 16}
%!    'instfreq_kernel', 2, {x, 8, 1, 4, 8000, 5}
%!    'instfreq_kernel', 2, {x, 8, 8, 4, 8000, 0}
%!    'instfreq_kernel', 2, {x(1:10), 8, 20, 4, 8000, 5}
%!    'instfreq_kernel', 1, {x, 8, 8, 4, 8000, 5}
%!    'instfreq_kernel', 2, {single(x), 8, 8, 4, 8000, 5}
%!    'instfreq_kernel', 2, {x, 8, 8, 4, 8000}
%!    'instfreq_kernel', 2, {[x; x]', 8, 8, 4, 8000, 5}
%!    'instfreq_kernel', 2, {x, 8, 8, 4, -8000, 5}
%!    'pitchtrack_kernel', 2, {I, S, 30, 50, 100, 3000, 3900}
%!    'pitchtrack_kernel', 2, {I, real(S), 30, 50, 100, 3000, 3900}
%!    'pitchtrack_kernel', 2, {complex(I, I), S, 30, -1e9, -1e9, 1e9, 1e9}
%!    'pitchtrack_kernel', 2, {zeros(0, 4), zeros(0, 4), 1, 2, 3, 4, 5}
%!    'pitchtrack_kernel', 2, {I, S, true, int8(50), single(100), 3000, 3900}
%!    'pitchtrack_kernel', 2, {I, S(:, 1:end-1), 30, 50, 100, 3000, 3900}
%!    'pitchtrack_kernel', 1, {I, S, 30, 50, 100, 3000, 3900}
%!    'pitchtrack_kernel', 2, {I, S, 30, 1000, 900, 100, 50}
%!    'pitchtrack_kernel', 2, {I, S, NaN, 50, 100, 3000, 3900}
%!    'pitchtrack_kernel', 2, {I, S, 30, 0, 0, 4000, 4000}
%!    'pitchtrack_kernel', 2, {ones(2, 2, 2), ones(2, 2, 2), 30, 0, 0, 1, 1}
%!    'chroma_kernel', 1, {I, abs(S), 12}
%!    'chroma_kernel', 2, {I, abs(S), 12}
%!    'chroma_kernel', 2, {I, abs(S), 24, 0.25}
%!    'chroma_kernel', 2, {complex(I, 1), complex(abs(S), 2), 12, 1 + 2i}
%!    'chroma_kernel', 2, {zeros(0, 3), zeros(0, 3), 12}
%!    'chroma_kernel', 1, {I, abs(S), 0.5}
%!    'chroma_kernel', 0, {I, abs(S), 12}
%!    'chroma_kernel', 1, {I, S, 12}
%!    'chroma_kernel', 2, {I, abs(S), 12, NaN}
%!    'chroma_kernel', 1, {I, abs(S), 12.5}
%!    'chroma_kernel', 1, {ones(2, 2, 2), ones(2, 2, 2), 12}
%!    'chroma_kernel', 2, {zeros(0, 5), zeros(0, 5), 12}
%!    'boxoverlap_kernel', 2, {la, ra, ua, da, lb, rb, ub, db, 1}
%!    'boxoverlap_kernel', 1, {la', ra', ua', da', lb', rb', ub', db', 0}
%!    'boxoverlap_kernel', 2, {complex(la, 1), ra, ua, da, lb, rb, ub, db, 1}
%!    'boxoverlap_kernel', 2, {zeros(0, 0), 1, 1, 1, lb, rb, ub, db, []}
%!    'boxoverlap_kernel', 2, {la, ra, ua, da, lb, rb, ub, db, []}
%!    'unitsum_kernel', 2, {A}
%!    'unitsum_kernel', 2, {complex(A, A)}
%!    'unitsum_kernel', 2, {sprand(30, 20, 0.1)}
%!    'unitsum_kernel', 2, {sparse(complex(A .* (A > 0), 1))}
%!    'unitsum_kernel', 2, {complex(sparse(A .* (A > 0)), 0)}
%!    'unitsum_kernel', 2, {complex(A, 0)}
%!    'unitsum_kernel', 2, {eye(4)}
%!    'unitsum_kernel', 2, {rand(3, 4, 5)}
%!    'unitsum_kernel', 2, {-A}
%!    'unitsum_kernel', 2, {zeros(0, 3)}
%!    'unitsum_kernel', 1, {7}
%!    'unitsum_kernel', 2, {1:10}
%!    'unitsum_kernel', 2, {int32(A)}
%!    'rowscale_kernel', 1, {A, v}
%!    'rowscale_kernel', 1, {A, v'}
%!    'rowscale_kernel', 1, {complex(A, 1), complex(v, 2)}
%!    'rowscale_kernel', 1, {zeros(0, 5), []}
%!    'rowscale_kernel', 1, {A, v(1:3)}
%!    'rowscale_kernel', 0, {A, 1:7}
%!    'rowscale_kernel', 1, {randn(3, 2, 2), [1 2 3]}
%!    'boxoverlap_kernel', 2, {zeros(1, 1, 2), ra, ua, da, lb, rb, ub, db, 0}
%!  };
%!endfunction

%!function r = one_call (name, nout, args)
%!  % Results (or the message) and everything printed, of one call.
%!  f = str2func (name);
%!  out = cell (1, nout);
%!  msg = '';
%!  try
%!    if nout == 0
%!      text = evalc ('f (args{:});');
%!    else
%!      text = evalc ('[out{:}] = f (args{:});');
%!    end
%!  catch err
%!    text = '';
%!    msg = err.message;
%!  end
%!  r = struct ('name', name, 'out', {out}, 'msg', msg, 'text', text);
%!endfunction

%!function s = describe (x)
%!  % Everything a result is, as text, down to the bits of every part.
%!  if nargin < 1
%!    s = 'undefined';   % a result slot the module left empty
%!  elseif issparse (x)
%!    [i, j, v] = find (x);
%!    s = sprintf ('sparse %s %s %d|', class (x), mat2str (size (x)), iscomplex (x));
%!    s = [s sprintf('%d,', i, j) '|' sprintf('%016x', typecast (real (v(:)), 'uint64')) ...
%!         '|' sprintf('%016x', typecast (imag (v(:)), 'uint64'))];
%!  elseif isnumeric (x)
%!    s = sprintf ('full %s %s %d|', class (x), mat2str (size (x)), iscomplex (x));
%!    s = [s sprintf('%016x', typecast (double (real (x(:))), 'uint64')) ...
%!         '|' sprintf('%016x', typecast (double (imag (x(:))), 'uint64'))];
%!  else
%!    s = disp (x);
%!  end
%!endfunction

%!test
%! mexdir = getenv ('MEX_BUILD_DIR');
%! octdir = getenv ('OCT_BUILD_DIR');
%! rm = run_calls (mexdir, '.mex');
%! ro = run_calls (octdir, '.oct');
%! assert (numel (rm), numel (ro));
%! results = 0; messages = 0;
%! for k = 1:numel (rm)
%!   a = rm{k}; b = ro{k};
%!   where = sprintf ('call %d of %s', k, a.name);
%!   assert (strcmp (b.msg, a.msg), '%s: message "%s" against "%s"', where, b.msg, a.msg);
%!   assert (strcmp (b.text, a.text), '%s: printed "%s" against "%s"', where, b.text, a.text);
%!   for i = 1:numel (a.out)
%!     assert (strcmp (describe (b.out{i}), describe (a.out{i})), '%s, result %d: %s against %s', ...
%!             where, i, describe (b.out{i}), describe (a.out{i}));
%!   end
%!   results += isempty (a.msg);
%!   messages += ! isempty (a.msg);
%! end
%! printf ('%d calls gave the same results, %d the same message, in both builds\n', results, messages);
%! assert (results > 200 && messages > 200);
