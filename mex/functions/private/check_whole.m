## SPDX-License-Identifier: MIT
## check_whole (caller, name, v, lo, hi, unit): V, the argument or option
## NAME of CALLER, must be a whole number from LO to HI (HI may be Inf),
## counted in UNIT ("samples", "bins"; "" for a plain count).
function check_whole (caller, name, v, lo, hi, unit)
  if (isnumeric (v) && isreal (v) && isscalar (v) && v == fix (v) && v >= lo && v <= hi)
    return;
  endif
  if (! isempty (unit))
    unit = [" of " unit];
  endif
  if (isinf (hi))
    range = sprintf ("at least %d", lo);
  else
    range = sprintf ("from %d to %d", lo, hi);
  endif
  error ("%s: %s must be a whole number%s, %s (it is %s)", caller, name, unit, range, shown (v));
endfunction
