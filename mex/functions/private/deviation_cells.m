## SPDX-License-Identifier: MIT
## h = deviation_cells (f): the histogram of tuning deviations that the
## current chroma_kernel builds from the frequency estimates F (a column of
## positive entries of I) for B = 12: 101 cells, cell k + 1 counting the
## deviations d of the chroma positions from the nearest whole class with
## (k - 50.5) / 100 <= d < (k - 49.5) / 100. The kernel's offset is
## (k - 1) / 100 - 0.5 for the first fullest cell k, so histograms of the
## blocks of a signal, added, give the offset of the whole signal. Same
## operations as the kernel's (its position is 12 * log (f / 27.5) / log 2
## written as it writes it); an estimate within rounding of a cell edge,
## where another library's logarithm or a fused multiply-add might tip it,
## is given to the kernel alone, which tells its cell through its offset.
function h = deviation_cells (f)
  x = 12 * (log (f * 0.03636363636363636) / 0.6931471805599453);
  ok = isfinite (x);                 # the kernel counts no other position
  if (! all (ok))
    x = x(ok);
    f = f(ok);
  endif
  ## x + 0.5 is exact from x = 0.5 up, so D lies in [-0.5, 0.5] and V in
  ## [0.5, 100.5]: the kernel's clamp to the cells never acts.
  d = x - floor (0.5 + x);
  v = d * 100 + 50.5;
  cell = floor (v);
  r = v - cell;
  near = r < 1e-6 | r > 1 - 1e-6 | abs (d) > 0.5 - 1e-8;
  if (any (near))
    for j = find (near)'
      [~, o] = chroma_kernel (f(j), 1, 12);
      cell(j) = round ((o + 0.5) * 100);
    endfor
  endif
  h = accumarray (cell + 1, 1, [101 1]);
endfunction
