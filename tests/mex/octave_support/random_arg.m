## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% a = random_arg (maxlen)  An argument of random shape (0x0, 0x3, row, column,
% matrix, three dimensions; at most maxlen long) and random class (double, single, int32,
% logical, char, cell, struct, sparse, complex).
function a = random_arg (maxlen)
  n = randi ([1 maxlen]);
  shapes = {[0 0], [0 3], [1 n], [n 1], [randi([1 4]) randi([1 ceil(maxlen / 2)])], [2 randi([1 4]) 2]};
  sz = shapes{randi (numel (shapes))};
  switch randi (9)
    case 1, a = random_values (sz);
    case 2, a = single (random_values (sz));
    case 3, a = int32 (randi ([-5 5], sz));
    case 4, a = rand (sz) > 0.5;
    case 5, a = char (randi ([65 90], sz));
    case 6, a = cell (sz);
    case 7, a = repmat (struct ('f', 1), sz);
    case 8, a = sparse (random_values (sz(1:2)));   # sparse arrays have two dimensions
    case 9, a = complex (random_values (sz), random_values (sz));
  end
end
