## SPDX-License-Identifier: MIT
## b = peak_memory ("start"): resets the process's peak of resident memory
## (Linux's /proc/self/clear_refs) and gives what is resident now, in bytes;
## peak_memory ("since", b): the peak since then beyond b, in bytes. For
## tests that hold a call to a memory limit; Linux only.
function b = peak_memory (what, base)
  if (strcmp (what, "start"))
    fid = fopen ("/proc/self/clear_refs", "w");
    if (fid >= 0)
      fputs (fid, "5");
      fclose (fid);
    endif
    b = 1024 * status_kb ("VmRSS");
  else
    b = 1024 * status_kb ("VmHWM") - base;
  endif
endfunction

function kb = status_kb (field)
  txt = fileread ("/proc/self/status");
  kb = sscanf (regexp (txt, [field ":\\s*\\d+"], "match", "once")(numel (field) + 2:end), "%d");
endfunction
