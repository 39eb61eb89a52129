## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% mex_bench_memory (moddir, what, nb, kind)  Helper of mex_bench: prints
% "bytes=N", the peak resident memory of one instfreq call beyond what was
% resident before it. kind 'work': 60 s at 22050 Hz with K = 1, so that the
% figure is the work memory alone; kind 'peak': 5 minutes at 44100 Hz with
% K = 1025, results included. Nf = W = 2048 and H = 256 for both. what is
% 'kernel' (the build in moddir) or 'vectorised' (with blocks of nb frames).
% Peak resident size is reset through /proc/self/clear_refs, so this runs on
% Linux only.
function mex_bench_memory (moddir, what, nb, kind)
  if ! isempty (moddir)
    addpath (moddir);
  end
  randn ('seed', 1);
  if strcmp (kind, 'peak')
    SR = 44100; x = randn (5 * 60 * SR, 1); K = 1025;
  else
    SR = 22050; x = randn (60 * SR, 1); K = 1;
  end
  % One untimed call first, so that code and FFTW plans are loaded.
  run_once (what, x(1:4 * SR), SR, K, nb);
  fid = fopen ('/proc/self/clear_refs', 'w');
  fputs (fid, '5'); fclose (fid);
  before = status_kb ('VmRSS');
  run_once (what, x, SR, K, nb);
  printf ('bytes=%d\n', (status_kb ('VmHWM') - before) * 1024);
end

function run_once (what, x, SR, K, nb)
  if strcmp (what, 'kernel')
    [I, S] = instfreq_kernel (x, 2048, 2048, 256, SR, K);
  else
    [I, S] = instfreq_vectorised (x, 2048, 2048, 256, SR, K, nb);
  end
end

function kb = status_kb (field)
  txt = fileread ('/proc/self/status');
  tok = regexp (txt, [field ':\s*(\d+)'], 'tokens', 'once');
  kb = str2double (tok{1});
end
