## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% a = random_scalar ()  Mostly a plausible whole scalar, so that calls get past
% the argument checks and compute; now and then any random argument.
function a = random_scalar ()
  if rand () < 0.85
    a = randi ([-1 20]);
  else
    a = random_arg (3);
  end
end
