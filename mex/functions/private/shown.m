## SPDX-License-Identifier: MIT
## s = shown (v): V as a message quotes it: a few numbers or a text as
## they are, anything else by its size and class.
function s = shown (v)
  if ((isnumeric (v) || islogical (v)) && numel (v) <= 4 && ! isempty (v))
    s = mat2str (v, 6);
  elseif (ischar (v) && rows (v) <= 1)
    s = ["\"" v "\""];
  else
    s = sprintf ("a %s %s", strjoin (arrayfun (@num2str, size (v), "uniformoutput", false), "x"), class (v));
  endif
endfunction
