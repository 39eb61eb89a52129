## SPDX-License-Identifier: MIT
## keep = mask_rule (I, A): the mask of chroma_mask without its checks, for
## the functions whose I and A come from instfreq_kernel.
function keep = mask_rule (I, A)
  RELATIVE = 0.01;        # of the strongest bin of the frame
  FLOOR = 1e-4;           # silence
  BAND = [50 5000];       # Hz
  keep = A >= RELATIVE * max (A, [], 1) & A > FLOOR & I > BAND(1) & I < BAND(2);
endfunction
