## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## [C, off] = chroma_kernel_reference (I, S, B, offset, revision)
## Plain Octave transcription of chroma_kernel, one entry at a time, used by
## the tests as the reference. offset is [] to estimate it; revision is
## "current" or "earlier". Entries of I that are 0 or give no finite chroma
## position take no part; negative whole chroma numbers fold into 0..B-1.
function [C, off] = chroma_kernel_reference (I, S, B, offset, revision)
  B = fix (B);
  [M, N] = size (I);
  C = zeros (B, N);
  v = I(:);
  n = numel (v);
  for k = 1:n
    if (v(k) < 0)
      v(k) = NaN;   # the C library's log of a negative number
    elseif (v(k) != 0)
      v(k) = log (v(k) * 0.03636363636363636) / 0.6931471805599453;
    endif
  endfor
  earlier = strcmp (revision, "earlier");
  if (earlier)
    hist = zeros (100, 1);
  else
    hist = zeros (101, 1);
  endif
  for k = 1:n
    if (I(k) != 0)
      x = B * v(k);
      v(k) = x;
      if (isfinite (x))
        if (earlier)
          t = x + 0.5;
          cel = floor (100 * (t - floor (t)));
        else
          d = x - floor (0.5 + x);
          cel = floor (d * 100 + 50.5);
        endif
        hist(cel+1)++;
      endif
    endif
  endfor
  if (! earlier && ! isempty (offset))
    off = offset(1);
  else
    best = 0;
    for c = 1:numel (hist) - 1
      if (hist(c+1) > hist(best+1))
        best = c;
      endif
    endfor
    if (earlier)
      off = (best + 0.5) / 100 - 0.5;
    else
      off = best / 100.0 - 0.5;
    endif
  endif
  for k = 1:n
    if (v(k) != 0)
      if (earlier)
        v(k) = floor (v(k) + (0.5 - off));
      else
        v(k) = floor ((v(k) - off) + 0.5);
      endif
    endif
  endfor
  for k = 1:n
    if (I(k) != 0 && isfinite (v(k)))
      c = floor ((k - 1) / M) + 1;
      row = mod (v(k), B);
      C(row+1, c) += real (S(k));
    endif
  endfor
endfunction
