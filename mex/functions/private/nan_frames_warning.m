## SPDX-License-Identifier: MIT
## nan_frames_warning (caller, hit, t, lost): the warning midikit:nan_samples
## for the frames holding NaN or Inf samples, marked in HIT (one flag per
## frame, frame times T), from frames_of or from a caller that works through
## the signal in blocks; LOST says what becomes of them.
function nan_frames_warning (caller, hit, t, lost)
  if (! any (hit))
    return;
  endif
  n = nnz (hit);
  w = "frames";
  if (n == 1)
    w = "frame";
  endif
  warning ("midikit:nan_samples", "%s: %d %s (%s) hold NaN or Inf samples: %s",
           caller, n, w, stretches (hit, t), lost);
endfunction

## "at 0.87 to 0.95 s", "at 0.87 s, 2.10 to 2.20 s", at most five stretches.
function s = stretches (hit, t)
  d = diff ([false; hit(:); false]);
  on = find (d == 1);
  off = find (d == -1) - 1;
  parts = cell (1, min (numel (on), 5));
  for i = 1:numel (parts)
    if (on(i) == off(i))
      parts{i} = sprintf ("%.2f s", t(on(i)));
    else
      parts{i} = sprintf ("%.2f to %.2f s", t(on(i)), t(off(i)));
    endif
  endfor
  s = ["at " strjoin(parts, ", ")];
  if (numel (on) > 5)
    s = sprintf ("%s and %d more stretches", s, numel (on) - 5);
  endif
endfunction
