% SPDX-License-Identifier: MIT
% mex_call_memory  Peak memory of one call of each extension module beyond
% what Octave held before it, against the size of the call's results: the
% figures of the README's section on memory and of the modules' help. Run it
% once for each build (build/plain/mex/oct, build/plain/mex/modules). Linux only (peak resident size
% is reset through /proc/self/clear_refs). Needs about 3 GB of free memory.
%   mex_call_memory (moddir) uses the modules built into moddir. Run from the
%   repository:
%     octave-cli --eval "addpath('bench'); mex_call_memory('build/plain/mex/modules')"
function mex_call_memory (moddir)
  addpath (moddir);
  randn ('seed', 1);

  % instfreq_kernel: 5 minutes at 44.1 kHz, Nf = W = 2048, H = 256, K = 1025.
  SR = 44100; x = randn (300 * SR, 1);
  reset_peak (); before = status_bytes ('VmRSS');
  [I, S] = instfreq_kernel (x, 2048, 2048, 256, SR, 1025);
  peak = status_bytes ('VmHWM') - before;
  res = 24 * numel (I);
  printf ('instfreq_kernel, 300 s at 44.1 kHz, H = 256, K = 1025: F = %d, results %.2f GB,\n', columns (I), res / 1e9);
  printf ('  peak %.2f GB above before the call (%.2f x the results), process peak %.2f GB\n', ...
          peak / 1e9, peak / res, status_bytes ('VmHWM') / 1e9);
  % chroma_kernel on those 5 minutes: its work memory does not grow with I.
  A = abs (S); clear S x
  reset_peak (); before = status_bytes ('VmRSS');
  C = chroma_kernel (I, A, 12);
  printf ('chroma_kernel (I, abs (S), 12) on them: peak %.1f MB above before the call, C %.1f MB\n', ...
          (status_bytes ('VmHWM') - before) / 1e6, 8 * numel (C) / 1e6);
  clear I A C

  % The others on the spectrogram of 60 s at 22.05 kHz, in units of one real
  % M x N matrix (8 bytes a cell).
  SR = 22050;
  [I, S] = instfreq_kernel (randn (60 * SR, 1), 2048, 2048, 256, SR, 1025);
  A = abs (S);
  m = 8 * numel (I);
  printf ('on a %d x %d spectrogram, peak above before the call, in real %d x %d matrices:\n', ...
          rows (I), columns (I), rows (I), columns (I));
  reset_peak (); before = status_bytes ('VmRSS');
  [P, G] = pitchtrack_kernel (I, S, SR / 2048, 100, 150, 2000, 3000);
  printf ('  pitchtrack_kernel (I, S, ...): %.2f\n', (status_bytes ('VmHWM') - before) / m);
  clear P G
  reset_peak (); before = status_bytes ('VmRSS');
  C = chroma_kernel (I, A, 12);
  peak = status_bytes ('VmHWM') - before;
  printf ('  chroma_kernel (I, abs (S), 12): %.2f (%.2f MB; C %.2f MB)\n', peak / m, peak / 1e6, 8 * numel (C) / 1e6);
  reset_peak (); before = status_bytes ('VmRSS');
  B = rowscale_kernel (A, ones (rows (A), 1));
  printf ('  rowscale_kernel (abs (S), v): %.2f\n', (status_bytes ('VmHWM') - before) / m);
  clear B
  reset_peak (); before = status_bytes ('VmRSS');
  B = unitsum_kernel (A);
  printf ('  unitsum_kernel (abs (S)): %.2f\n', (status_bytes ('VmHWM') - before) / m);
  clear B

  % boxoverlap_kernel: 4000 x 4000 pairs, both results, in units of one result.
  n = 4000; l = rand (n, 1); d = rand (n, 1);
  reset_peak (); before = status_bytes ('VmRSS');
  [area, nrm] = boxoverlap_kernel (l, l + 0.1, d + 0.1, d, l, l + 0.1, d + 0.1, d, 0);
  printf ('boxoverlap_kernel, %d x %d pairs, both results: %.2f results of 8 * nA * nB bytes\n', ...
          n, n, (status_bytes ('VmHWM') - before) / (8 * n * n));
end

function reset_peak ()
  fid = fopen ('/proc/self/clear_refs', 'w');
  fputs (fid, '5');
  fclose (fid);
end

function b = status_bytes (field)
  t = regexp (fileread ('/proc/self/status'), [field ':\s*(\d+)'], 'tokens', 'once');
  b = str2double (t{1}) * 1024;
end
