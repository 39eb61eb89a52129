## SPDX-License-Identifier: MIT
## o = options_of (caller, o, args): the name, value pairs ARGS over the
## defaults O (a struct: its fields are the option names, in any case); an
## unknown name, a name without its value or a "start" other than "A" or
## "C" is an error of CALLER.
function o = options_of (caller, o, args)
  if (mod (numel (args), 2) != 0)
    error ("%s: options come in name, value pairs", caller);
  endif
  for i = 1:2:numel (args)
    name = args{i};
    if (! ischar (name) || ! isfield (o, lower (name)))
      error ("%s: unknown option '%s'", caller, num2str (name));
    endif
    o.(lower (name)) = args{i+1};
  endfor
  if (isfield (o, "start") && ! any (strcmpi (o.start, {"A", "C"})))
    error ("%s: \"start\" must be \"A\" or \"C\"", caller);
  endif
endfunction
