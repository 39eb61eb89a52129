## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% mex_bench  Times each extension module, in each build given, against the
% fastest plain Octave code for the same result, alternating the two, and
% prints the ratio of the medians (module time / Octave time) with the
% target, then the memory of instfreq_kernel: its work memory beyond inputs
% and outputs, and the peak of one call on 5 minutes of 44.1 kHz audio; and
% the time of chroma_kernel on the spectrogram of those 5 minutes.
%   mex_bench (dir, ...) takes the folders of the builds, for example the
%   MEX build and the Octave-native build of a CMake build tree. Run from
%   the repository:
%     octave-cli --eval "addpath('bench'); mex_bench('build/plain/mex/modules', 'build/plain/mex/oct')"
%   bench/spectral_bench.m does the same for pitchtrack_kernel and chroma_kernel.
function mex_bench (varargin)
  dirs = cellfun (@make_absolute_filename, varargin, 'UniformOutput', false);
  names = {'instfreq_kernel', 'boxoverlap_kernel', 'unitsum_kernel', 'rowscale_kernel', 'chroma_kernel', 'mex_floor'};
  here = fileparts (mfilename ('fullpath'));
  reps = 9;
  printf ('extension module benchmark: median of %d alternating runs, ratio = module / Octave\n', reps);
  printf ('Octave %s, %d cores\n\n', OCTAVE_VERSION, nproc ());
  labels = cellfun (@(d) bench_build (d, names), dirs, 'UniformOutput', false);
  % The do-nothing module, built for each build the way that build is.
  floors = cellfun (@(l) build_floor (here, l), labels, 'UniformOutput', false);
  cleanup = onCleanup (@() cellfun (@remove_dir, floors));

  % ---- instfreq_kernel: 60 s at 22050 Hz, Nf = W = 2048, H = 256, K = 1025
  randn ('seed', 1);
  SR = 22050; x = randn (60 * SR, 1);
  Nf = 2048; W = 2048; H = 256; K = 1025;
  % The fastest block size for the vectorised code.
  best = Inf;
  for nb = [32 64 128 512 2048 Inf]
    t = median_time (@() instfreq_vectorised (x, Nf, W, H, SR, K, nb), 3);
    printf ('  vectorised Octave, blocks of %g frames: %.3f s\n', nb, t);
    if t < best
      best = t; bestnb = nb;
    end
  end
  F = fix ((numel (x) - W) / H) + 1;
  yard = @() instfreq_vectorised (x, Nf, W, H, SR, K, bestnb);
  for b = 1:numel (dirs)
    build = bench_build (dirs{b}, names);
    % Check that the two agree before timing them.
    [I1, S1] = instfreq_kernel (x(1:SR), Nf, W, H, SR, K);
    [I2, S2] = instfreq_vectorised (x(1:SR), Nf, W, H, SR, K, Inf);
    assert (max (abs (S1(:) - S2(:))) <= 1e-12 * max (abs (S2(:))));
    [tk, to] = bench_alternate (@() instfreq_call (x, Nf, W, H, SR, K), yard, reps);
    bench_report ('instfreq_kernel, 60 s at 22050 Hz', build, tk, to, 0.6);
    addpath (floors{b});
    [tf, to] = bench_alternate (@() floor_call (K, F, [0 1]), yard, reps);
    bench_report ('  interface alone, results I and S', build, tf, to);
    rmpath (floors{b});
  end
  clear I1 I2 S1 S2 x;

  % Memory, each in a fresh octave-cli with a fixed malloc mmap threshold
  % (so that freed blocks leave the process and do not hide new ones): the
  % peak resident size during one call less what was resident before it.
  % Work memory: 60 s with K = 1, so that the results are a few kB (the work
  % memory does not depend on K). Peak: 5 minutes at 44100 Hz, K = 1025.
  F5 = fix ((5 * 60 * 44100 - W) / H) + 1;
  results = K * F5 * (8 + 16);
  printf ('\n  instfreq_kernel memory, Nf = W = 2048, H = 256:\n');
  mo = call_memory (here, '', 'vectorised', bestnb, 'work');
  mo_all = call_memory (here, '', 'vectorised', Inf, 'work');
  printf ('    vectorised Octave: work memory %.1f MB (all frames at once: %.1f MB)\n', mo / 1e6, mo_all / 1e6);
  for b = 1:numel (dirs)
    build = labels{b};
    mk = call_memory (here, dirs{b}, 'kernel', 0, 'work');
    peak = call_memory (here, dirs{b}, 'kernel', 0, 'peak');
    printf (['    %s build: work memory %.1f MB; one call on 5 min at 44.1 kHz peaks at %.0f MB, ' ...
             'results %.0f MB + work %.1f MB: %.3f times that (target <= 1.1)\n'], ...
            build, mk / 1e6, peak / 1e6, results / 1e6, mk / 1e6, peak / (results + mk));
  end
  printf ('\n');

  % ---- chroma_kernel on 5 minutes at 44100 Hz, Nf = W = 2048, H = 256,
  % K = 1025 (1025 x 51672): every bin with an estimate, and masked as its
  % help shows. The time of a large call, where a work array of M x N would
  % cost its page faults.
  randn ('seed', 1);
  [I, S] = instfreq_kernel (randn (5 * 60 * 44100, 1), Nf, W, H, 44100, K);
  A = abs (S);
  clear S;
  Im = I .* (A >= 0.01 * max (A, [], 1) & A > 1e-4 & I > 50 & I < 5000);
  printf ('  chroma_kernel (I, abs (S), 12), %d x %d, median of %d calls:\n', rows (I), columns (I), reps);
  for b = 1:numel (dirs)
    build = bench_build (dirs{b}, names);
    te = median_time (@() chroma_call (I, A), reps);
    tm = median_time (@() chroma_call (Im, A), reps);
    tg = NaN;
    try
      [~, ~] = chroma_kernel (440, 1, 12, 0.1);   % not in the earlier revision
      tg = median_time (@() chroma_call (I, A, 0.1), reps);
    end
    printf ('    %s build: offset estimated %.3f s, given %.3f s; masked I, estimated %.3f s\n', ...
            build, te, tg, tm);
  end
  clear I Im A;
  printf ('\n');

  % ---- boxoverlap_kernel: 2000 x 2000 rectangles
  rand ('seed', 2);
  n = 2000;
  la = rand (n, 1) * 100; ra = la + rand (n, 1) * 10; da = rand (n, 1) * 100; ua = da + rand (n, 1) * 10;
  lb = rand (n, 1) * 100; rb = lb + rand (n, 1) * 10; db = rand (n, 1) * 100; ub = db + rand (n, 1) * 10;
  yard = @() boxoverlap_broadcast (la, ra, ua, da, lb, rb, ub, db);
  for b = 1:numel (dirs)
    build = bench_build (dirs{b}, names);
    [a1, n1] = boxoverlap_kernel (la, ra, ua, da, lb, rb, ub, db, 0);
    [a2, n2] = boxoverlap_broadcast (la, ra, ua, da, lb, rb, ub, db);
    assert (a1, a2, 1e-12); assert (n1, n2, 1e-12);
    clear a1 a2 n1 n2;
    [tk, to] = bench_alternate (@() box_call (la, ra, ua, da, lb, rb, ub, db), yard, reps);
    bench_report ('boxoverlap_kernel, 2000 x 2000', build, tk, to, 0.3);
    addpath (floors{b});
    [tf, to] = bench_alternate (@() floor_call (n, n), yard, reps);
    bench_report ('  interface alone, two 2000 x 2000 results', build, tf, to);
    rmpath (floors{b});
  end

  % ---- unitsum_kernel and rowscale_kernel: 4000 x 4000
  A = rand (4000);
  Sp = sprand (4000, 4000, 0.01);
  v = rand (4000, 1);
  % The fastest of the plain forms of diag(v) * A.
  forms = {@() A .* v(:), @() diag(v) * A, @() bsxfun(@times, A, v(:))};
  fnames = {'A .* v(:)', 'diag(v) * A', 'bsxfun(@times, A, v(:))'};
  best = Inf;
  for k = 1:numel (forms)
    t = median_time (forms{k}, 3);
    printf ('  rowscale in plain Octave, %s: %.4f s\n', fnames{k}, t);
    if t < best
      best = t; rs = forms{k};
    end
  end
  for b = 1:numel (dirs)
    build = bench_build (dirs{b}, names);
    [X1, t1] = unitsum_kernel (A); [X2, t2] = unitsum_octave (A);
    assert (isequal (X1, X2) && t1 == t2);
    assert (isequal (rowscale_kernel (A, v), forms{1}()));
    clear X1 X2;
    [tk, to] = bench_alternate (@() unitsum_call (A), @() unitsum_octave (A), reps);
    bench_report ('unitsum_kernel, 4000 x 4000 full', build, tk, to, 1.0);
    [tk, to] = bench_alternate (@() unitsum_call (Sp), @() unitsum_octave (Sp), reps);
    bench_report ('unitsum_kernel, 4000 x 4000 sparse 1%', build, tk, to, 1.0);
    [tk, to] = bench_alternate (@() rowscale_kernel (A, v), rs, reps);
    bench_report ('rowscale_kernel, 4000 x 4000', build, tk, to, 1.0);
    addpath (floors{b});
    [tf, to] = bench_alternate (@() mex_floor (4000, 4000), rs, reps);
    bench_report ('  interface alone, one 4000 x 4000 result', build, tf, to);
    rmpath (floors{b});
  end
  % Any fresh 4000 x 4000 result costs its first write (page faults) in
  % plain Octave as well: the least a computation with such a result needs.
  [tz, to] = bench_alternate (@() zeros (4000), rs, reps);
  bench_report ('  plain zeros (4000) against rowscale', '', tz, to);
  [tz, to] = bench_alternate (@() zeros (4000), @() unitsum_octave (A), reps);
  bench_report ('  plain zeros (4000) against unitsum', '', tz, to);
end

% mex_floor built as the build labelled label ('mex' or 'oct') is, into a
% temporary folder.
function tmp = build_floor (here, label)
  tmp = tempname (); mkdir (tmp);
  srcdir = fullfile (here, '..', 'mex');
  old = getenv ('CXXFLAGS');
  setenv ('CXXFLAGS', '-O3 -std=c++17');
  if strcmp (label, 'oct')
    mkoctfile ('-DHOST_OCTAVE', ['-I' srcdir], '-o', fullfile (tmp, 'mex_floor.oct'), fullfile (here, 'mex_floor.cpp'));
  else
    mkoctfile ('--mex', ['-I' srcdir], '-o', fullfile (tmp, 'mex_floor.mex'), fullfile (here, 'mex_floor.cpp'));
  end
  setenv ('CXXFLAGS', old);
end

function remove_dir (d)
  confirm_recursive_rmdir (false, 'local');
  rmdir (d, 's');
end

function floor_call (m, n, cplx)
  if nargin < 3
    cplx = [0 0];
  end
  [a, b] = mex_floor (m, n, cplx);
end

function instfreq_call (x, Nf, W, H, SR, K)
  [I, S] = instfreq_kernel (x, Nf, W, H, SR, K);
end

function chroma_call (I, A, varargin)
  C = chroma_kernel (I, A, 12, varargin{:});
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

% Memory of one instfreq call, measured by bench/mex_bench_memory.m in a
% fresh octave-cli; in bytes. Its whole output is read here, so that Octave
% 7.3's note on leaving ("ignoring const execution_exception") is not shown.
function bytes = call_memory (benchdir, moddir, what, nb, kind)
  octave = fullfile (OCTAVE_HOME (), 'bin', 'octave-cli');
  cmd = sprintf (['MALLOC_MMAP_THRESHOLD_=131072 "%s" --no-gui --norc -q --eval ' ...
                  '"addpath (''%s''); mex_bench_memory (''%s'', ''%s'', %g, ''%s'')" 2>&1'], ...
                 octave, benchdir, moddir, what, nb, kind);
  [status, out] = system (cmd);
  bytes = NaN;
  tok = regexp (out, 'bytes=(\d+)', 'tokens', 'once');
  if status == 0 && ~isempty (tok)
    bytes = str2double (tok{1});
  end
end
