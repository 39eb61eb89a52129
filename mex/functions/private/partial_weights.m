## SPDX-License-Identifier: MIT
## A = partial_weights (I, A, strength): the weights A of the bins that
## carry an estimate in I (positive, finite) down-weighted where they lie on
## the 3rd, 5th, 6th or 7th partial of a lower peak of their own frame (the
## 2nd and 4th fold into the peak's own class; higher ones changed the
## chroma little in measurement): for the share r of the lower peak in the
## two (its cell's weight over the sum of both cells'), a bin keeps
## 1 - STRENGTH * r of its weight, at least 0. Cells of a quarter
## semitone, the lower one read with its two neighbours, so that rounding
## and slightly stretched partials still meet. Frame by frame: a block of
## frames gets the weights of a whole spectrogram, bit for bit.
function A = partial_weights (I, A, strength)
  idx = find (I >= 20 & isfinite (I));
  [~, c] = ind2sub (size (I), idx);
  q = round (48 * log2 (I(idx) / 20)) + 1;
  F = columns (I);
  Q = max ([q; 1]);
  P = accumarray ([q, c], A(idx), [Q, F]);
  z = zeros (1, F);
  Pm = max (P, max ([z; P(1:end-1,:)], [P(2:end,:); z]));
  at = q + (c - 1) * Q;
  own = P(at);
  r = zeros (size (q));
  for k = [3 5 6 7]
    d = round (48 * log2 (k));
    ok = find (q > d);
    low = Pm(at(ok) - d);
    r(ok) = max (r(ok), low ./ (low + own(ok)));
  endfor
  A(idx) .*= max (0, 1 - strength * r);
endfunction
