## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% args = mangle_args (args, maxcount)  Takes a well-formed argument list (or
% {}) and, at random, keeps it, replaces, drops or adds one argument, or
% replaces the whole list by up to maxcount random arguments.
function args = mangle_args (args, maxcount)
  if isempty (args) || rand () < 0.3
    args = cell (1, randi ([0 maxcount]));
    for i = 1:numel (args)
      if rand () < 0.5 && i > 1
        args{i} = random_scalar ();
      else
        args{i} = random_arg (40);
      end
    end
  elseif rand () < 0.5
    i = randi (numel (args));
    switch randi (3)
      case 1, args{i} = random_arg (40);
      case 2, args(i) = [];
      case 3, args{end + 1} = random_scalar ();
    end
  end
end
