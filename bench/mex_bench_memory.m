% mex_bench_memory (moddir, what, nb)  Helper of mex_bench: prints
% "work_bytes=N", the peak resident memory of one instfreq call on 60 s of
% audio (K = 1) beyond what was resident before it. what is 'kernel' or
% 'vectorised' (with blocks of nb frames). Peak resident size is reset
% through /proc/self/clear_refs, so this runs on Linux only.
function mex_bench_memory (moddir, what, nb)
  addpath (moddir);
  randn ('seed', 1);
  SR = 22050; x = randn (60 * SR, 1);
  % One untimed call first, so that code and FFTW plans are loaded.
  run_once (what, x(1:4 * SR), SR, nb);
  fid = fopen ('/proc/self/clear_refs', 'w');
  fputs (fid, '5'); fclose (fid);
  before = status_kb ('VmRSS');
  run_once (what, x, SR, nb);
  printf ('work_bytes=%d\n', (status_kb ('VmHWM') - before) * 1024);
end

function run_once (what, x, SR, nb)
  if strcmp (what, 'kernel')
    [I, S] = instfreq_kernel (x, 2048, 2048, 256, SR, 1);
  else
    [I, S] = instfreq_vectorised (x, 2048, 2048, 256, SR, 1, nb);
  end
end

function kb = status_kb (field)
  txt = fileread ('/proc/self/status');
  tok = regexp (txt, [field ':\s*(\d+)'], 'tokens', 'once');
  kb = str2double (tok{1});
end
