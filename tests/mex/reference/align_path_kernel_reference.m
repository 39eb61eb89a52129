## SPDX-License-Identifier: MIT
## [P, cost] = align_path_kernel_reference (D, steps, subsequence)  The
## plainest vectorised Octave of align_path_kernel's D form: the
## accumulated cost one anti-diagonal at a time (every cell of one depends
## only on the two before it), the whole matrix of steps kept, then the way
## back. The same sums and the same choice on equal costs as the module
## ((1,1), then (0,1), then (1,0); a start before them), so the same path.
## For the tests and the benchmark.
function [P, cost] = align_path_kernel_reference (D, steps, subsequence)
  if (nargin < 3)
    subsequence = false;
  endif
  [M, N] = size (D);
  wd = steps(1); wdown = steps(2); wright = steps(3);
  A = Inf (M, N);
  code = zeros (M, N, "uint8");        # 0 (1,1), 1 (0,1), 2 (1,0), 3 start
  for k = 2:M + N
    i = (max (1, k - N):min (M, k - 1))';
    j = k - i;
    idx = i + (j - 1) * M;
    c = D(idx);
    fd = fl = fv = Inf (size (c));
    ok = i > 1 & j > 1;
    fd(ok) = A(idx(ok) - M - 1) + wd * c(ok);
    ok = j > 1;
    fl(ok) = A(idx(ok) - M) + wright * c(ok);
    ok = i > 1;
    fv(ok) = A(idx(ok) - 1) + wdown * c(ok);
    t = fd;
    s = zeros (size (c), "uint8");
    left = fl < fd;
    t(left) = fl(left);
    s(left) = 1;
    start = j == 1 & (subsequence | i == 1);
    t(start) = c(start);
    s(start) = 3;
    down = fv < t;
    t(down) = fv(down);
    s(down) = 2;
    A(idx) = t;
    code(idx) = s;
  endfor
  if (subsequence)
    [cost, i] = min (A(:, N));
  else
    i = M;
    cost = A(M, N);
  endif
  if (! (cost < Inf))
    error ("align_path_kernel_reference: no path of finite cost");
  endif
  j = N;
  P = zeros (M + N, 2);
  n = 0;
  while (true)
    P(++n, :) = [i j];
    s = code(i, j);
    if (s == 3)
      break;
    endif
    i -= s != 1;
    j -= s != 2;
  endwhile
  P = P(n:-1:1, :);
endfunction
