## SPDX-License-Identifier: MIT
## The notes N as a held sustain pedal makes them sound: a note let go
## while its channel's pedal is down sounds on until the pedal is let up,
## or until its key is struck again. PEDAL holds [time channel value] rows,
## in time order; a value of 64 or more holds the pedal down.
function N = sustained (N, pedal)
  if (isempty (pedal) || isempty (N))
    return;
  endif
  for ch = unique (pedal(:,2))'
    e = pedal(pedal(:,2) == ch, :);
    down = e(:,3) >= 64;
    ## Spans the pedal is down: from a press to the next release.
    s = []; u = [];
    on = false;
    for k = 1:rows (e)
      if (down(k) && ! on)
        s(end+1) = e(k,1); on = true;
      elseif (! down(k) && on)
        u(end+1) = e(k,1); on = false;
      endif
    endfor
    if (on)
      u(end+1) = Inf;
    endif
    idx = find (N(:,3) == ch);
    for i = idx'
      off = N(i,2);
      k = find (s <= off & u > off, 1);
      if (isempty (k)) continue; endif
      upto = u(k);
      nxt = idx(N(idx,4) == N(i,4) & N(idx,1) > N(i,1));
      if (! isempty (nxt))
        upto = min (upto, min (N(nxt,1)));
      endif
      if (isfinite (upto))
        N(i,2) = max (off, upto);
      endif
    endfor
  endfor
endfunction
