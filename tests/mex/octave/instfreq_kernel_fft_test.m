## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% instfreq_kernel with a stand-in "fft" on the path: a transform that comes
% back real counts as having zero imaginary parts, one of the wrong shape or
% class is "Error calling fft command.", and an fft that raises an error ends
% the call with that error (Octave's mexCallMATLAB raises it) and leaves the
% session sound.

%!function dir = fake_fft (body)
%!  dir = tempname ();
%!  mkdir (dir);
%!  fid = fopen (fullfile (dir, 'fft.m'), 'w');
%!  fprintf (fid, 'function y = fft (x)\n%s\nend\n', body);
%!  fclose (fid);
%!  warning ('off', 'Octave:shadowed-function');
%!  addpath (dir);
%!  rehash ();
%!endfunction

%!function drop_fake (dir)
%!  rmpath (dir);
%!  confirm_recursive_rmdir (false, 'local');
%!  rmdir (dir, 's');
%!  rehash ();
%!endfunction

%!test
%! x = randn (1, 400);
%! dir = fake_fft ('y = builtin (''fft'', x); y = real (y);');
%! unwind_protect
%!   [I, S] = instfreq_kernel (x, 16, 12, 8, 8000, 9);
%! unwind_protect_cleanup
%!   drop_fake (dir);
%! end_unwind_protect
%! % With real transforms the reference's imaginary parts are those of the
%! % real parts alone: compute it the same way.
%! dir = fake_fft ('y = builtin (''fft'', x); y = real (y);');
%! unwind_protect
%!   [Ir, Sr] = instfreq_kernel_reference (x, 16, 12, 8, 8000, 9);
%! unwind_protect_cleanup
%!   drop_fake (dir);
%! end_unwind_protect
%! assert (imag (S), zeros (size (S)));
%! assert (real (S), real (Sr), 16 * eps * max (abs (Sr(:))));
%! w = abs (Sr) .^ 2;
%! assert ((I - Ir) .* w, zeros (size (I)), 16 * eps * max (abs (Ir(:)) .* w(:)));

%!test
%! for body = {'y = [];', 'y = zeros (3, 1);', 'y = single (builtin (''fft'', x));', ...
%!             'y = sparse (builtin (''fft'', x));', 'y = {1};'}
%!   dir = fake_fft (body{1});
%!   unwind_protect
%!     msg = '';
%!     try
%!       [I, S] = instfreq_kernel (randn (1, 100), 8, 8, 4, 8000, 5);
%!     catch err
%!       msg = err.message;
%!     end
%!   unwind_protect_cleanup
%!     drop_fake (dir);
%!   end_unwind_protect
%!   assert (! isempty (strfind (msg, 'Error calling fft command.')), body{1});
%! end

%!test
%! dir = fake_fft ('error (''stand-in fft failed'');');
%! unwind_protect
%!   msg = '';
%!   try
%!     [I, S] = instfreq_kernel (randn (1, 100), 8, 8, 4, 8000, 5);
%!   catch err
%!     msg = err.message;
%!   end
%! unwind_protect_cleanup
%!   drop_fake (dir);
%! end_unwind_protect
%! assert (! isempty (strfind (msg, 'stand-in fft failed')));
%! % The session goes on with the real fft.
%! x = randn (1, 100);
%! [I, S] = instfreq_kernel (x, 8, 8, 4, 8000, 5);
%! [Ir, Sr] = instfreq_kernel_reference (x, 8, 8, 4, 8000, 5);
%! assert (S, Sr, 1e-12 * max (abs (Sr(:))));
