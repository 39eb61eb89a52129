## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% v = random_values (sz)  Small whole numbers of size sz, now and then with one
% awkward value (NaN, Inf, -Inf, beyond 32 bits, a fraction, huge) among them.
% Shared by the random-call robustness tests.
function v = random_values (sz)
  v = randi ([-2 12], sz);
  if numel (v) > 0 && rand () < 0.2
    specials = [NaN Inf -Inf 2^31 -2^31-1 0.5 1e10];
    v(randi (numel (v))) = specials(randi (numel (specials)));
  end
end
