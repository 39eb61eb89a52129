## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% [I, S] = instfreq_kernel_reference (x, Nf, W, H, SR, K): instfreq_kernel
% written out plainly in Octave, one frame and two fft calls at a time, as
% the reference the kernel's block transforms are checked against.
function [I, S] = instfreq_kernel_reference (x, Nf, W, H, SR, K)
  x = real (x(:));
  L = numel (x);
  F = fix ((L - W) / H) + 1;
  k = (0:W-1)';
  win = (1 - cos ((k * 2 * pi) / W)) * 0.5;
  dwin = sin (((k / W) * 2) * pi) * (-pi / (W / SR));
  c = 2 / sum (win);
  bf = (((0:K-1)' * 2 * pi) * SR) / Nf;
  d = floor ((Nf - W) * 0.5);
  e = ceil (Nf * 0.5);
  A = zeros (Nf, 1);
  B = zeros (Nf, 1);
  I = zeros (K, F);
  S = complex (zeros (K, F), zeros (K, F));
  for f = 0:F-1
    xf = x(f * H + (1:W));
    if W <= Nf
      kk = 0:W-1;
      p = mod (d + e + kk, Nf);
    else
      s = 0:Nf-1;
      kk = -d + s;
      p = mod (Nf - e + s, Nf);
    end
    B(p + 1) = xf(kk + 1) .* win(kk + 1);
    A(p + 1) = xf(kk + 1) .* dwin(kk + 1);
    FA = fft (A);
    FB = fft (B);
    Ar = real (FA(1:K)); Ai = imag (FA(1:K));
    Br = real (FB(1:K)); Bi = imag (FB(1:K));
    If = (Br .* (Br .* bf + Ai) - (Ar - Bi .* bf) .* Bi) ./ ((Br .* Br + Bi .* Bi) * 2 * pi);
    Sf = complex (Br * c, -Bi * c);
    zero = Br == 0 & Bi == 0;
    If(zero) = 0;
    Sf(zero) = 0;
    I(:, f + 1) = If;
    S(:, f + 1) = Sf;
  end
end
