## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% [I, S] = instfreq_vectorised (x, Nf, W, H, SR, K, nb): the results of
% instfreq_kernel computed in vectorised Octave, as the benchmark's
% reference: frames as a matrix, fft on blocks of nb frames (Inf: all at once).
function [I, S] = instfreq_vectorised (x, Nf, W, H, SR, K, nb)
  x = real (x(:));
  F = fix ((numel (x) - W) / H) + 1;
  k = (0:W-1)';
  win = (1 - cos ((k * 2 * pi) / W)) * 0.5;
  dwin = sin (((k / W) * 2) * pi) * (-pi / (W / SR));
  c = 2 / sum (win);
  bf = (((0:K-1)' * 2 * pi) * SR) / Nf;
  d = floor ((Nf - W) * 0.5); e = ceil (Nf * 0.5);
  if W <= Nf
    kk = k; p = mod (d + e + kk, Nf);
  else
    s = (0:Nf-1)'; kk = -d + s; p = mod (Nf - e + s, Nf);
  end
  I = zeros (K, F);
  S = complex (zeros (K, F));
  nb = min (nb, F);
  for f0 = 0:nb:F-1
    cols = f0 + 1:min (f0 + nb, F);
    frames = x(kk + 1 + (cols - 1) * H);
    B = zeros (Nf, numel (cols)); A = B;
    B(p + 1, :) = frames .* win(kk + 1);
    A(p + 1, :) = frames .* dwin(kk + 1);
    FB = fft (B); FA = fft (A);
    Br = real (FB(1:K, :)); Bi = imag (FB(1:K, :));
    Ar = real (FA(1:K, :)); Ai = imag (FA(1:K, :));
    m = Br .* Br + Bi .* Bi;
    If = (Br .* (Br .* bf + Ai) - (Ar - Bi .* bf) .* Bi) ./ (m * 2 * pi);
    If(m == 0) = 0;
    I(:, cols) = If;
    S(:, cols) = complex (Br * c, -Bi * c);
  end
end
