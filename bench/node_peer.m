## SPDX-License-Identifier: MIT
## Y = node_peer (js, x, SR, extra)  Runs the benchmarks' node script JS
## (bench/pitch_peers) on the samples X at the sample rate SR, with frames of
## 2048 samples every 256 and the further arguments EXTRA (text), and reads
## the numbers it writes: a row per frame.
function Y = node_peer (js, x, SR, extra)
  raw = [tempname() ".f32"];
  out = [tempname() ".txt"];
  fid = fopen (raw, "w");
  fwrite (fid, single (x), "float32");
  fclose (fid);
  [st, msg] = system (sprintf ("node '%s' '%s' '%s' %d 2048 256 %s", js, raw, out, SR, extra));
  unlink (raw);
  if (st != 0)
    [~, name] = fileparts (js);
    error ("node_peer: %s.js failed: %s", name, msg);
  endif
  Y = dlmread (out);
  unlink (out);
endfunction
