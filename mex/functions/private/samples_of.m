## SPDX-License-Identifier: MIT
## x = samples_of (caller, x, SR, channel, how, call): the signal X as one
## column of doubles, for CALLER, which names its CHANNEL argument HOW in
## its messages and whose call form is CALL. CHANNEL is [] (X must then be
## a vector), a column number, or "mix" for the mean of the columns.
## Integer samples are scaled as audioread scales them, so that the mask's
## floor for silence means the same whatever the class: signed ones by
## 2^(bits-1), unsigned ones about their middle ((x - 128) / 128 for uint8).
## SR is checked first: audio_chromagram (SR, x) is a common slip.
## [x, pick] = samples_of (...): X as given (a vector made a column), and
## PICK, a function that gives rows R of the chosen channel or mix as
## samples_of's column would hold them: pick (r) == samples_of (...)(r),
## for a caller that goes through the signal in pieces and would otherwise
## hold a converted copy of it whole.
function [x, pick] = samples_of (caller, x, SR, channel, how, call)
  if (! (isnumeric (SR) && isreal (SR) && isscalar (SR) && isfinite (SR) && SR > 0))
    error ("%s: SR must be the sample rate in Hz, one finite number above 0 (it is %s; the call is %s)",
           caller, shown (SR), call);
  endif
  if (! isnumeric (x) || ndims (x) > 2)
    error ("%s: X must be numeric samples: a vector, or a matrix with one channel per column", caller);
  endif
  if (! isreal (x))
    error ("%s: X must be real samples, not complex ones", caller);
  endif
  [n, c] = size (x);
  if (n > 1 && c > n)
    error ("%s: X looks transposed: %d rows of %d samples; channels are columns, as audioread gives them: pass x.'",
           caller, n, c);
  endif
  if (isvector (x))
    x = x(:);
    c = 1;
  endif
  if (isempty (channel))
    if (c > 1)
      error ("%s: X has %d channels (columns): choose one, or \"mix\" for their mean, with %s",
             caller, c, how);
    endif
  elseif (ischar (channel) && strcmpi (channel, "mix"))
    if (c > 1)
      if (nargout > 1)
        pick = @(r) mean (scaled (x(r,:)), 2);
        return;
      endif
      x = mean (scaled (x), 2);
      return;
    endif
  elseif (! (isnumeric (channel) && isscalar (channel) && isreal (channel) && channel == fix (channel)
             && channel >= 1 && channel <= c))
    error ("%s: %s must be a column number from 1 to %d, or \"mix\"", caller, how, c);
  elseif (nargout > 1)
    pick = @(r) scaled (x(r, channel));
    return;
  else
    x = x(:, channel);
  endif
  if (nargout > 1)
    pick = @(r) scaled (x(r));
    return;
  endif
  x = scaled (x);
endfunction

function x = scaled (x)
  cls = class (x);
  if (isa (x, "double"))
    x = full (x);
  elseif (isa (x, "single"))
    x = double (x);
  elseif (cls(1) == "u")
    half = double (intmax (cls)) / 2 + 0.5;       # 128 for uint8
    x = (double (x) - half) / half;
  else
    x = double (x) / -double (intmin (cls));      # 2^(bits-1)
  endif
endfunction
