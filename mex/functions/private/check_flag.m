## SPDX-License-Identifier: MIT
## check_flag (caller, name, v): raises CALLER's error unless the option
## NAME's value V is true or false (a logical, 0 or 1).
function check_flag (caller, name, v)
  if (! ((islogical (v) || isnumeric (v)) && isscalar (v) && (v == 0 || v == 1)))
    error ("%s: \"%s\" must be true or false", caller, name);
  endif
endfunction
