% mex_bench  Times each extension module against the fastest plain Octave
% code for the same result, alternating the two, and prints the ratio of the
% medians (module time / Octave time), plus the work memory of
% instfreq_kernel beyond its inputs and outputs.
%   mex_bench (moddir) uses the modules built into moddir (for example
%   build/plain/mex/modules) and builds a single-frame variant of
%   instfreq_kernel into a temporary folder to show what the blocks buy.
%   Run from the repository:
%     octave-cli --eval "addpath('bench'); mex_bench('build/plain/mex/modules')"
function mex_bench (moddir)
  addpath (moddir);
  here = fileparts (mfilename ('fullpath'));
  srcdir = fullfile (here, '..', 'mex');
  reps = 9;
  printf ('extension module benchmark: median of %d alternating runs, ratio = module / Octave\n', reps);
  printf ('Octave %s, %d cores\n\n', OCTAVE_VERSION, nproc ());

  % ---- instfreq_kernel: 60 s at 22050 Hz, Nf = W = 2048, H = 256, K = 1025
  randn ('seed', 1);
  SR = 22050; x = randn (60 * SR, 1);
  Nf = 2048; W = 2048; H = 256; K = 1025;
  % Check that the two agree before timing them.
  [I1, S1] = instfreq_kernel (x(1:SR), Nf, W, H, SR, K);
  [I2, S2] = instfreq_vectorised (x(1:SR), Nf, W, H, SR, K, Inf);
  assert (max (abs (S1(:) - S2(:))) <= 1e-12 * max (abs (S2(:))));
  % The fastest block size for the vectorised code.
  best = Inf;
  for nb = [32 64 128 512 2048 Inf]
    t = median_time (@() instfreq_vectorised (x, Nf, W, H, SR, K, nb), 3);
    printf ('  vectorised Octave, blocks of %g frames: %.3f s\n', nb, t);
    if t < best
      best = t; bestnb = nb;
    end
  end
  [tk, to] = alternate (@() instfreq_call (x, Nf, W, H, SR, K), ...
                        @() instfreq_vectorised (x, Nf, W, H, SR, K, bestnb), reps);
  report ('instfreq_kernel, 60 s at 22050 Hz', tk, to);

  % Blocks of a single frame: the same source with the block limited to 1.
  tmp = tempname (); mkdir (tmp);
  old = getenv ('CXXFLAGS');
  setenv ('CXXFLAGS', '-O3 -std=c++17');
  mkoctfile ('--mex', ['-I' srcdir], '-DINSTFREQ_MAX_BLOCK_FRAMES=1', ...
             '-o', fullfile (tmp, 'instfreq_kernel_single.mex'), fullfile (srcdir, 'instfreq_kernel.cpp'));
  mkoctfile ('--mex', ['-I' srcdir], '-o', fullfile (tmp, 'mex_floor.mex'), fullfile (here, 'mex_floor.cpp'));
  setenv ('CXXFLAGS', old);
  addpath (tmp);
  [ts, to2] = alternate (@() instfreq_single_call (x, Nf, W, H, SR, K), ...
                         @() instfreq_vectorised (x, Nf, W, H, SR, K, bestnb), reps);
  report ('instfreq_kernel, blocks of one frame', ts, to2);
  printf ('  blocks of frames are %.2f times as fast as single frames\n', ts / tk);
  F = fix ((numel (x) - W) / H) + 1;
  [tf, to3] = alternate (@() floor_call2 (K, F, [0 1]), ...
                         @() instfreq_vectorised (x, Nf, W, H, SR, K, bestnb), reps);
  report ('  interface alone, results I and S', tf, to3);

  % Work memory: peak resident size during the call less what was resident
  % before it, each in a fresh octave-cli with a fixed malloc mmap threshold
  % (so that freed blocks leave the process and do not hide new ones), with
  % K = 1 so that the results are a few kB (the kernel's work memory does not
  % depend on K).
  mk = work_memory (moddir, here, 'kernel', 0);
  mo = work_memory (moddir, here, 'vectorised', bestnb);
  mo_all = work_memory (moddir, here, 'vectorised', Inf);
  printf ('  work memory beyond inputs and outputs: module %.1f MB, vectorised Octave %.1f MB (all frames at once: %.1f MB)\n\n', ...
          mk / 1e6, mo / 1e6, mo_all / 1e6);
  clear I1 I2 S1 S2 x;

  % ---- boxoverlap_kernel: 2000 x 2000 rectangles
  rand ('seed', 2);
  n = 2000;
  la = rand (n, 1) * 100; ra = la + rand (n, 1) * 10; da = rand (n, 1) * 100; ua = da + rand (n, 1) * 10;
  lb = rand (n, 1) * 100; rb = lb + rand (n, 1) * 10; db = rand (n, 1) * 100; ub = db + rand (n, 1) * 10;
  [a1, n1] = boxoverlap_kernel (la, ra, ua, da, lb, rb, ub, db, 0);
  [a2, n2] = boxoverlap_broadcast (la, ra, ua, da, lb, rb, ub, db);
  assert (a1, a2, 1e-12); assert (n1, n2, 1e-12);
  [tk, to] = alternate (@() box_call (la, ra, ua, da, lb, rb, ub, db), ...
                        @() boxoverlap_broadcast (la, ra, ua, da, lb, rb, ub, db), reps);
  report ('boxoverlap_kernel, 2000 x 2000', tk, to);
  [tf, to] = alternate (@() floor_call2 (n, n), ...
                        @() boxoverlap_broadcast (la, ra, ua, da, lb, rb, ub, db), reps);
  report ('  interface alone, two 2000 x 2000 results', tf, to);
  clear a1 a2 n1 n2;

  % ---- unitsum_kernel and rowscale_kernel: 4000 x 4000
  A = rand (4000);
  [X1, t1] = unitsum_kernel (A); [X2, t2] = unitsum_octave (A);
  assert (isequal (X1, X2) && t1 == t2);
  clear X1 X2;
  [tk, to] = alternate (@() unitsum_call (A), @() unitsum_octave (A), reps);
  report ('unitsum_kernel, 4000 x 4000 full', tk, to);
  Sp = sprand (4000, 4000, 0.01);
  [tk, to] = alternate (@() unitsum_call (Sp), @() unitsum_octave (Sp), reps);
  report ('unitsum_kernel, 4000 x 4000 sparse 1%', tk, to);
  v = rand (4000, 1);
  % The fastest of the plain forms of diag(v) * A.
  forms = {@() A .* v(:), @() diag(v) * A, @() bsxfun(@times, A, v(:))};
  names = {'A .* v(:)', 'diag(v) * A', 'bsxfun(@times, A, v(:))'};
  assert (isequal (rowscale_kernel (A, v), forms{1}()));
  best = Inf;
  for k = 1:numel (forms)
    t = median_time (forms{k}, 3);
    printf ('  rowscale in plain Octave, %s: %.4f s\n', names{k}, t);
    if t < best
      best = t; rs = forms{k};
    end
  end
  [tk, to] = alternate (@() rowscale_kernel (A, v), rs, reps);
  report ('rowscale_kernel, 4000 x 4000', tk, to);
  [tf, to] = alternate (@() mex_floor (4000, 4000), rs, reps);
  report ('  interface alone, one 4000 x 4000 result', tf, to);
  % Any fresh 4000 x 4000 result costs its first write (page faults) in
  % plain Octave as well: the least a computation with such a result needs.
  [tz, to] = alternate (@() zeros (4000), rs, reps);
  report ('  plain zeros (4000) against rowscale', tz, to);
  [tz, to] = alternate (@() zeros (4000), @() unitsum_octave (A), reps);
  report ('  plain zeros (4000) against unitsum', tz, to);
  rmpath (tmp);
  confirm_recursive_rmdir (false, 'local');
  rmdir (tmp, 's');
end

function floor_call2 (m, n, cplx)
  if nargin < 3
    cplx = [0 0];
  end
  [a, b] = mex_floor (m, n, cplx);
end

function instfreq_call (x, Nf, W, H, SR, K)
  [I, S] = instfreq_kernel (x, Nf, W, H, SR, K);
end

function instfreq_single_call (x, Nf, W, H, SR, K)
  [I, S] = instfreq_kernel_single (x, Nf, W, H, SR, K);
end

function box_call (varargin)
  [a, n] = boxoverlap_kernel (varargin{:}, 0);
end

function unitsum_call (A)
  [X, t] = unitsum_kernel (A);
end

function [X, t] = unitsum_octave (A)
  t = full (sum (A(:)));
  X = A / t;
end

% Broadcast min/max version of boxoverlap_kernel.
function [area, nrm] = boxoverlap_broadcast (la, ra, ua, da, lb, rb, ub, db)
  w = max (min (ra, rb') - max (la, lb'), 0);
  h = max (min (ua, ub') - max (da, db'), 0);
  area = w .* h;
  nrm = area ./ max ((ra - la) .* (ua - da), ((rb - lb) .* (ub - db))');
end

function t = median_time (f, reps)
  ts = zeros (1, reps);
  for i = 1:reps
    t0 = tic (); f (); ts(i) = toc (t0);
  end
  t = median (ts);
end

% Runs f and g in turn reps times (after one warm-up each) and returns the
% median time of each.
function [tf, tg] = alternate (f, g, reps)
  f (); g ();
  a = zeros (1, reps); b = zeros (1, reps);
  for i = 1:reps
    t0 = tic (); f (); a(i) = toc (t0);
    t0 = tic (); g (); b(i) = toc (t0);
  end
  tf = median (a); tg = median (b);
end

function report (what, tk, to)
  printf ('%-40s module %8.4f s   Octave %8.4f s   ratio %.3f\n', what, tk, to, tk / to);
end

% Work memory of one call, measured by bench/mex_bench_memory.m in a fresh
% octave-cli; in bytes.
function bytes = work_memory (moddir, benchdir, what, nb)
  octave = fullfile (OCTAVE_HOME (), 'bin', 'octave-cli');
  cmd = sprintf (['MALLOC_MMAP_THRESHOLD_=131072 "%s" --no-gui --norc -q --eval ' ...
                  '"addpath (''%s''); mex_bench_memory (''%s'', ''%s'', %g)"'], ...
                 octave, benchdir, moddir, what, nb);
  [status, out] = system (cmd);
  bytes = NaN;
  tok = regexp (out, 'work_bytes=(\d+)', 'tokens', 'once');
  if status == 0 && ~isempty (tok)
    bytes = str2double (tok{1});
  end
end
