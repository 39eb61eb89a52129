% SPDX-License-Identifier: MIT
% [tf, tg] = bench_alternate (f, g, reps)  Runs f and g in turn reps times
% (after one warm-up each) and returns the median time of each.
function [tf, tg] = bench_alternate (f, g, reps)
  f (); g ();
  a = zeros (1, reps); b = zeros (1, reps);
  for i = 1:reps
    t0 = tic (); f (); a(i) = toc (t0);
    t0 = tic (); g (); b(i) = toc (t0);
  end
  tf = median (a); tg = median (b);
end
