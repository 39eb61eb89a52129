## SPDX-License-Identifier: MIT
## The program changes and sustain-pedal events of the MIDI file FILE, in
## seconds through T, the tempo map midi_notes gives: PROG and PEDAL hold
## rows [seconds channel value], in time order. midi_notes has read the
## file already; what cannot be read here (an SMPTE division, a damaged
## track) is left out, and the alignment goes on without it.
function [prog, pedal] = score_controls (file, T)
  prog = pedal = zeros (0, 3);
  fid = fopen (tilde_expand (file), "r");
  if (fid < 0)
    return;
  endif
  b = fread (fid, Inf, "uint8=>double")';
  fclose (fid);
  if (numel (b) < 14 || ! strcmp (char (b(1:4)), "MThd"))
    return;
  endif
  hl = be (b(5:8));
  division = be (b(13:14));
  if (division >= 32768 || isempty (T))
    return;                              # frames per second: no tempo map
  endif
  ev = zeros (0, 5);                     # tick, track, kind (1 program, 2 pedal), channel, value
  at = 9 + hl;
  track = 0;
  while (at + 7 <= numel (b))
    len = be (b(at+4:at+7));
    body = at + 8;
    stop = min (numel (b), body + len - 1);
    if (strcmp (char (b(at:at+3)), "MTrk"))
      track++;
      ev = [ev; track_events(b, body, stop, track)];
    endif
    at = body + len;
  endwhile
  if (isempty (ev))
    return;
  endif
  ## Ticks to seconds through the tempo in force (a format-2 track's own map).
  s = zeros (rows (ev), 1);
  for k = 1:rows (ev)
    m = T(T(:,4) == 0 | T(:,4) == ev(k,2), :);
    j = find (m(:,1) <= ev(k,1), 1, "last");
    if (isempty (j))
      j = 1;
    endif
    s(k) = m(j,2) + (ev(k,1) - m(j,1)) * m(j,3) / 1e6 / division;
  endfor
  [s, o] = sort (s);
  ev = ev(o, :);
  prog = [s(ev(:,3) == 1), ev(ev(:,3) == 1, 4:5)];
  pedal = [s(ev(:,3) == 2), ev(ev(:,3) == 2, 4:5)];
endfunction

## The program changes and controller-64 messages of one track chunk.
function ev = track_events (b, at, stop, track)
  ev = zeros (0, 5);
  tick = 0;
  status = 0;
  while (at <= stop)
    if (b(at) < 128)                     # the usual one-byte delta
      d = b(at);
      at++;
    else
      [d, at] = vlq (b, at, stop);
    endif
    if (isempty (d) || at > stop)
      return;
    endif
    tick += d;
    c = b(at);
    if (c >= 128)
      at++;
      if (c == 255)                      # meta event: type, length, data
        if (at > stop)
          return;
        endif
        [len, at] = vlq (b, at + 1, stop);
        if (isempty (len))
          return;
        endif
        at += len;
        continue;
      elseif (c == 240 || c == 247)      # system exclusive
        [len, at] = vlq (b, at, stop);
        if (isempty (len))
          return;
        endif
        at += len;
        status = 0;
        continue;
      elseif (c >= 240)
        return;                          # not in a file: the track is damaged
      endif
      status = c;
    elseif (status == 0)
      return;
    endif
    kind = floor (status / 16);
    n = 2 - (kind == 12 || kind == 13);
    if (at + n - 1 > stop)
      return;
    endif
    ch = mod (status, 16) + 1;
    if (kind == 12)
      ev(end+1, :) = [tick, track, 1, ch, b(at)];
    elseif (kind == 11 && b(at) == 64)
      ev(end+1, :) = [tick, track, 2, ch, b(at+1)];
    endif
    at += n;
  endwhile
endfunction

function [v, at] = vlq (b, at, stop)
  v = 0;
  for k = 1:4
    if (at > stop)
      v = [];
      return;
    endif
    c = b(at);
    at++;
    v = v * 128 + mod (c, 128);
    if (c < 128)
      return;
    endif
  endfor
  v = [];
endfunction

function v = be (bytes)
  v = sum (bytes .* 256 .^ (numel (bytes) - 1:-1:0));
endfunction
