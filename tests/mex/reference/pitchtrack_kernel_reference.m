## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## [P, G] = pitchtrack_kernel_reference (I, S, tol, f1, f2, f3, f4, rule)
## Plain Octave transcription of pitchtrack_kernel, one bin at a time, used by
## the tests as the reference. rule is "main" or "variant".
function [P, G] = pitchtrack_kernel_reference (I, S, tol, f1, f2, f3, f4, rule)
  [M, N] = size (I);
  P = zeros (M, N);
  G = zeros (M, N);
  Sre = real (S);
  Sim = imag (S);
  for n = 1:N
    flag = false (M, 1);
    if (strcmp (rule, "main"))
      if (M >= 2)
        flag(1) = abs (I(2,n) - I(1,n)) < tol;
        for r = 2:M-1
          flag(r) = abs (I(r+1,n) - I(r-1,n)) < tol;
        endfor
        flag(M) = abs (I(M,n) - I(M-1,n)) < tol;
        for r = 2:M-1
          flag(r) = flag(r) && (flag(r-1) || flag(r+1));
        endfor
      endif
    else
      for r = 2:M-1
        flag(r) = abs (I(r+1,n) - I(r,n)) < tol && abs (I(r,n) - I(r-1,n)) < tol;
      endfor
    endif
    r = 1;
    while (r <= M)
      if (! flag(r))
        r++;
        continue;
      endif
      r0 = r;
      r1 = r;
      while (r1 <= M && flag(r1))
        r1++;
      endwhile
      w = 0;
      s = 0;
      for k = r0:r1-1
        m = sqrt (Sre(k,n)^2 + Sim(k,n)^2);
        w = w + m;
        s = s + m * I(k,n);
      endfor
      if (w != 0)
        fm = s / w;
      else
        fm = s;
      endif
      if (fm < f2)
        if (fm < f1)
          fm = 0; w = 0;
        else
          w = ((fm - f1) * w) / (f2 - f1);
        endif
      endif
      if (fm > f3)
        if (fm > f4)
          fm = 0; w = 0;
        else
          w = ((f4 - fm) * w) / (f4 - f3);
        endif
      endif
      ## 0-based bins r0-1 .. r1-2: middle bin floor((r0-1 + r1-1) / 2), 1-based +1
      q = floor (((r0 - 1) + (r1 - 1)) * 0.5) + 1;
      P(q,n) = fm;
      G(q,n) = w;
      r = r1;
    endwhile
  endfor
endfunction
