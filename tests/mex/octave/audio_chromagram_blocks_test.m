## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## audio_chromagram works through the signal in blocks of frames: its
## memory must not grow with the signal's length, and its results must be
## those of the kernels run over the whole signal at once (one spectrogram,
## the mask, one chroma_kernel call), bit for bit.  Memory is read from
## /proc/self/status (Linux): the peak resident size, reset through
## /proc/self/clear_refs, beyond what was resident before the call.
## Environment: CHROMA_REVISION (what chroma_kernel on the path was built
## with): the earlier revision takes no offset, and audio_chromagram then
## goes over the whole signal at once.

%!function [C, offset, t, confidence] = at_once (x, SR, W, H, masked, given, cur)
%!  ## What audio_chromagram computes, in one spectrogram.
%!  [I, S] = instfreq_kernel (x, W, W, H, SR, floor (W / 2) + 1);
%!  A = abs (S);
%!  if (masked)
%!    keep = A >= 0.01 * max (A, [], 1) & A > 1e-4 & I > 50 & I < 5000;
%!    I(! keep) = 0;
%!    f = I(keep);
%!  else
%!    f = nonzeros (I);
%!    f = f(f > 0 & isfinite (f));
%!  endif
%!  if (! cur)
%!    C = chroma_kernel (I, A, 12);
%!    offset = confidence = NaN;
%!  elseif (isempty (given))
%!    [C, offset] = chroma_kernel (I, A, 12);
%!  else
%!    [C, offset] = chroma_kernel (I, A, 12, given);
%!  endif
%!  if (cur)
%!    confidence = mean (cos (2 * pi * (12 * log2 (f / 27.5) - offset)));
%!  endif
%!  t = ((0:columns (C) - 1) * H + W / 2) / SR;
%!endfunction

%!function x = chords (seconds, SR, detune)
%!  ## One chord of decaying harmonics every half second and a faint tone
%!  ## above the band: a period of two seconds, repeated.
%!  keys = [60 64 67; 65 69 72; 55 59 62; 57 60 64];
%!  n = (0:SR/2-1)';
%!  seg = zeros (SR / 2, 4);
%!  for k = 1:4
%!    for key = keys(k,:)
%!      f0 = 440 * 2 ^ ((key - 69 + detune) / 12);
%!      for h = 1:4
%!        seg(:,k) += 0.2 / h * sin (2 * pi * h * f0 * n / SR) .* exp (-3 * n / SR);
%!      endfor
%!    endfor
%!  endfor
%!  seg = seg(:) + 1e-3 * sin (2 * pi * 7919 * (0:2*SR-1)' / SR);
%!  x = repmat (seg, ceil (seconds / 2), 1);
%!  if (numel (x) > round (seconds * SR))
%!    x = x(1:round (seconds * SR));
%!  endif
%!endfunction

%!shared cur
%! cur = ! strcmp (getenv ("CHROMA_REVISION"), "earlier");

## Twenty minutes at 22050 Hz: the whole spectrogram would take 2.5 GB
## (24 bytes per frame and bin), the call must stay within 96 MB beyond its
## results. Run first, while the process's peak is still that of its start.
%!test
%! if (! cur)
%!   return;                           # the earlier revision: the whole signal at once
%! endif
%! SR = 22050;
%! x = chords (20 * 60, SR, 0.3);
%! audio_chromagram (x(1:SR), SR);     # code and FFTW plans loaded
%! before = peak_memory ("start");
%! [C, offset, t, confidence] = audio_chromagram (x, SR);
%! peak = peak_memory ("since", before);
%! results = 8 * (numel (C) + numel (t) + 2);
%! assert (peak - results < 96 * 2^20, sprintf ("peak %.0f MB beyond the results", (peak - results) / 2^20));
%! F = floor ((numel (x) - 2048) / 256) + 1;
%! assert ([size(C), size(t)], [12 F 1 F]);
%! assert (t([1 end]), ([0 F-1] * 256 + 1024) / SR);
%! assert (offset, 0.3, 1e-12);
%! assert (confidence > 0.5);
%! ## C (row 4 from A), in three chords of the four, is the strongest class.
%! [~, k] = max (sum (C, 2));
%! assert (k, 4);

## Bit for bit as one spectrogram: lengths that are no whole number of
## blocks (a block holds 680 frames of 2048 samples), the window and hop
## changed, the mask off, a given offset, and a tuning that the first
## seconds (noise) do not tell, so that the blocks folded early with
## another offset are folded again.
%!test
%! SR = 22050;
%! randn ("state", 7);
%! music = chords (25, SR, -0.17);
%! noise = 0.05 * randn (12 * SR + 321, 1);
%! for x = {music(1:end - 999), [noise; music], [music; noise]}
%!   for c = {{2048, 256, true, []}, {1500, 300, true, []}, {2048, 256, false, []}, {2048, 256, true, 0.2}}
%!     [W, H, masked, given] = c{1}{:};
%!     if (! cur && ! isempty (given))
%!       continue;
%!     endif
%!     args = {"window", W, "hop", H, "mask", masked};
%!     if (! isempty (given))
%!       args(end + (1:2)) = {"offset", given};
%!     endif
%!     [C, offset, t, confidence] = audio_chromagram (x{1}, SR, args{:});
%!     [C0, offset0, t0, confidence0] = at_once (x{1}, SR, W, H, masked, given, cur);
%!     if (cur)
%!       assert (isequal (C, C0) && isequal (offset, offset0) && isequal (t, t0)
%!               && isequal (confidence, confidence0));
%!     else
%!       assert (isequal (C, C0) && isequal (t, t0) && isnan (offset) && isnan (confidence));
%!     endif
%!   endfor
%! endfor

## Integer samples of two channels, scaled and mixed block by block: as
## the whole signal made doubles first.
%!test
%! SR = 22050;
%! y = [chords(19, SR, 0.1), 0.5 * chords(19, SR, -0.2)(end:-1:1)];
%! x = int16 (round (y * 16000));
%! d = double (x) / 32768;
%! for ch = {1, 2, "mix"}
%!   [C, offset, t, confidence] = audio_chromagram (x, SR, "channel", ch{1});
%!   if (ischar (ch{1}))
%!     [C0, offset0, t0, confidence0] = at_once (mean (d, 2), SR, 2048, 256, true, [], cur);
%!   else
%!     [C0, offset0, t0, confidence0] = at_once (d(:,ch{1}), SR, 2048, 256, true, [], cur);
%!   endif
%!   assert (isequal (C, C0) && isequaln (offset, offset0) && isequal (t, t0)
%!           && isequaln (confidence, confidence0));
%! endfor

## A NaN sample in a later block: its frames are empty and the warning
## names them with the times of the whole signal.
%!test
%! SR = 22050;
%! x = chords (30, SR, 0);
%! x(20 * SR) = NaN;
%! lastwarn ("");
%! evalc ("[C, ~, t] = audio_chromagram (x, SR);");
%! [msg, id] = lastwarn ();
%! assert (id, "midikit:nan_samples");
%! empty = find (! any (C, 1));
%! assert (empty, ceil ((20 * SR - 2048) / 256) + 1:floor ((20 * SR - 1) / 256) + 1);
%! assert (msg, sprintf ("audio_chromagram: 8 frames (at %.2f to %.2f s) hold NaN or Inf samples: they are left empty",
%!                       t(empty([1 end]))));
