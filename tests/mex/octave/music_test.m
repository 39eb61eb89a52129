## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## Octave test of the spectral modules on real rendered music rather than on
## formulas: chord sequences and a melody are rendered to audio by timidity
## (render_notes), analysed by instfreq_kernel, and the results of
## chroma_kernel and pitchtrack_kernel are checked against the notes that
## were sounding. The raw instantaneous frequencies go to chroma_kernel
## unmasked (they hold negative and very low estimates); only the tuning
## checks mask them, as a caller estimating tuning would: one keeps the
## spectral peaks, one applies the README's recipe.
## Environment: TIMIDITY and TIMIDITY_CONFIG (for render_notes),
## PITCHTRACK_RULE and CHROMA_REVISION (what the modules on the path were
## built with), README (the file whose masking recipe is tried).

%!function t = frame_times (F, H, W, SR)
%!  t = ((0:F-1) * H + W / 2) / SR;   # centre of each frame in seconds
%!endfunction

%!shared chords, chord_notes, cur, rule
%! ## C, F, G, Am, Dm, E: one second each, in MIDI keys
%! chords = [60 64 67; 65 69 72; 55 59 62; 57 60 64; 62 65 69; 64 68 71];
%! chord_notes = [];
%! for k = 1:rows (chords)
%!   chord_notes = [chord_notes; [k-1, 1, 0, 90] + [0 0 1 0] .* chords(k,:)'];
%! endfor
%! cur = ! strcmp (getenv ("CHROMA_REVISION"), "earlier");
%! rule = getenv ("PITCHTRACK_RULE");

## The strongest three classes of every second are the chord's three pitch
## classes, in tune and detuned, from the raw unmasked spectrogram.
%!test
%! for bend = [0, 0.3]
%!   [x, SR] = render_notes (chord_notes, bend);
%!   [I, S] = instfreq_kernel (x, 2048, 2048, 256, SR, 1025);
%!   assert (any (I(:) < 0));            # real spectrograms hold negative estimates
%!   assert (any (I(:) > 0 & I(:) < 20));  # and very low ones
%!   A = abs (S);
%!   C = chroma_kernel (I, A, 12);
%!   assert (all (isfinite (C(:))));
%!   ## every usable weight stays in its own frame's column
%!   assert (sum (C), sum (A .* (I > 0)), 1e-9 * max (sum (A)));
%!   t = frame_times (columns (I), 256, 2048, SR);
%!   for k = 1:rows (chords)
%!     sel = t > k - 1 + 0.15 & t < k - 0.15;
%!     [~, order] = sort (sum (C(:,sel), 2), "descend");
%!     ## row 0 is A (the class of 27.5 Hz): key 57 is an A
%!     assert (sort (order(1:3)' - 1), sort (mod (chords(k,:) - 57, 12)));
%!   endfor
%! endfor

## The estimated tuning offset is near 0 for in-tune audio and near the
## detuning for audio bent by a known fraction of a semitone (peaks only).
%!test
%! if (cur)
%!   for bend = [0, 0.25, -0.3, 0.4]
%!     [x, SR] = render_notes (chord_notes, bend);
%!     [I, S] = instfreq_kernel (x, 2048, 2048, 256, SR, 1025);
%!     A = abs (S);
%!     peak = A > [zeros(1, columns (A)); A(1:end-1,:)] & A >= [A(2:end,:); zeros(1, columns (A))] ...
%!            & A > 0.05 * max (A);
%!     [C, off] = chroma_kernel (I .* peak, A, 12);
%!     assert (off, bend, 0.05);
%!   endfor
%! endif

## The README's masking recipe (its mask line is taken from the README
## itself) on music with a loud passage and two quiet ones, 17 and 33 dB
## down, in tune and detuned: in every passage every frame keeps bins, the
## offset reads the detuning to 0.02 semitone, and the three strongest
## classes of every chord are its notes. A mask relative to the loudest bin
## of the whole piece fails here: it empties most frames of the quietest
## passage. A second of faint hiss at the end keeps nothing.
%!test
%! recipe = regexp (fileread (getenv ("README")), '>> (keep = [^\n]*?;)', "tokens", "once");
%! assert (! isempty (recipe), "the README has no masking line");
%! notes = []; passage = [];
%! for p = 1:3                                   # velocities 100, 30, 10
%!   for k = 1:rows (chords)
%!     s = (p - 1) * rows (chords) + k - 1;
%!     notes = [notes; [s, 1, 0, [100 30 10](p)] + [0 0 1 0] .* chords(k,:)'];
%!     passage(end+1) = p;
%!   endfor
%! endfor
%! for bend = [0, 0.25, -0.3]
%!   [x, SR] = render_notes (notes, bend);
%!   music_end = numel (x) / SR;
%!   randn ("state", 1);
%!   x = [x; 3e-4 * randn(SR, 1)];                 # hiss 70 dB below full scale
%!   [I, S] = instfreq_kernel (x, 2048, 2048, 256, SR, 1025);
%!   A = abs (S);
%!   eval (recipe{1});
%!   t = frame_times (columns (I), 256, 2048, SR);
%!   if (cur)
%!     [~, offset] = chroma_kernel (I .* keep, A, 12);
%!     assert (offset, bend, 0.02);
%!   endif
%!   C = chroma_kernel (I .* keep, A, 12);
%!   level = zeros (1, 3);
%!   for p = 1:3
%!     sel = t > find (passage == p, 1) - 1 + 0.15 & t < find (passage == p, 1, "last") - 0.15;
%!     level(p) = max (max (A(:,sel)));
%!     assert (all (any (keep(:,sel))), sprintf ("passage %d: frames with nothing kept", p));
%!     if (cur)
%!       [~, offset] = chroma_kernel (I(:,sel) .* keep(:,sel), A(:,sel), 12);
%!       assert (offset, bend, 0.02);
%!     endif
%!     if (p == 3 && bend == 0)
%!       global_keep = A > 0.01 * max (A(:)) & I > 50 & I < 5000;
%!       assert (mean (! any (global_keep(:,sel))) > 0.5);
%!     endif
%!   endfor
%!   assert (20 * log10 (level(1) ./ level(2:3)) > [12 28]);   # the passages are quiet
%!   for k = 1:numel (passage)
%!     sel = t > k - 1 + 0.15 & t < k - 0.15;
%!     [~, order] = sort (sum (C(:,sel), 2), "descend");
%!     c = chords(mod (k - 1, rows (chords)) + 1, :);
%!     assert (sort (order(1:3)' - 1), sort (mod (c - 57, 12)));
%!   endfor
%!   silent = t > music_end + 0.05;
%!   assert (nnz (silent) > 50 && nnz (keep(:,silent)) == 0);
%! endfor

## The pitch track follows a melody: in every frame well inside a note, the
## strongest candidate lies within 3% (half a semitone) of the note's
## fundamental, for at least nine frames in ten.
%!test
%! keys = [69 72 76 74 71 67 69 72];            # A4 C5 E5 D5 B4 G4 A4 C5
%! notes = [(0:7)' * 0.5, 0.35 * ones(8, 1), keys', 100 * ones(8, 1)];
%! [x, SR] = render_notes (notes, 0);
%! [I, S] = instfreq_kernel (x, 2048, 2048, 256, SR, 1025);
%! [P, G] = pitchtrack_kernel (I, S, SR / 2048, 100, 150, 2000, 3000);
%! t = frame_times (columns (I), 256, 2048, SR);
%! hit = 0; total = 0;
%! for k = 1:numel (keys)
%!   f0 = 440 * 2 ^ ((keys(k) - 69) / 12);
%!   for f = find (t > (k-1) * 0.5 + 0.08 & t < (k-1) * 0.5 + 0.3)
%!     [~, j] = max (G(:,f));
%!     hit += abs (P(j,f) / f0 - 1) < 0.03;
%!     total++;
%!   endfor
%! endfor
%! assert (total > 100);
%! assert (hit >= 0.9 * total, sprintf ("%d of %d frames on the fundamental (%s rule)", hit, total, rule));
