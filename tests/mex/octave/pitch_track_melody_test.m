## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## pitch_track on monophonic renderings of corpus melodies: the melody
## channel of each piece is cut out of the text (mididis f.mid | grep the
## channel | midiasm), given a piano, harpsichord or violin sound, and
## rendered by timidity. In every frame whose whole window lies inside one
## note of the melody and overlaps no other (a frame across a note change
## has no one sounding note), the pick must be within 50 cents of that note
## in at least 85 % of the frames the track calls voiced, and it must call
## at least 80 % of them voiced. timidity drops the leading silence: the
## first onset is time 0 of the audio. A second test scores three melodies
## on piano and distorted guitar frame by frame as
## bench/pitch_track_bench.m does (score_pitch_frames), with thresholds a
## little below the benchmark's; a third renders an upward octave leap
## over a note still held. Environment: MIDI_CORPUS_DIR,
## MIDIDIS, MIDIASM, TIMIDITY, TIMIDITY_CONFIG (unset or absent: nothing to
## render, said so).

%!function [x, SR] = render (mid, config, timidity)
%!  wav = [tempname() ".wav"];
%!  [st, out] = system (sprintf ('"%s" -c "%s" --reverb=d --chorus=d -Ow -s 22050 --output-mono -o "%s" "%s" 2>&1', ...
%!                               timidity, config, wav, mid));
%!  if (st != 0 || ! exist (wav, "file"))
%!    error ("timidity could not render %s: %s", mid, out);
%!  endif
%!  [x, SR] = audioread (wav);
%!  unlink (wav);
%!endfunction

%!function [hit, voiced, frames] = score_rendering (x, SR, N)
%!  W = 2048;
%!  [f0, t] = pitch_track (x, SR, "window", W);
%!  on = N(:,1) - N(1,1);
%!  off = N(:,2) - N(1,1);
%!  half = W / 2 / SR;
%!  hit = voiced = frames = 0;
%!  for j = 1:numel (t)
%!    over = find (on < t(j) + half & off > t(j) - half);
%!    if (numel (over) != 1 || on(over) > t(j) - half || off(over) < t(j) + half)
%!      continue;
%!    endif
%!    frames++;
%!    if (! isnan (f0(j)))
%!      voiced++;
%!      hit += abs (1200 * log2 (f0(j) / (440 * 2 ^ ((N(over,4) - 69) / 12)))) <= 50;
%!    endif
%!  endfor
%!endfunction

%!test
%! [dir, tools] = render_tools ();
%! if (isempty (tools))
%!   return;
%! endif
%! ## Melody channels: the right hand of the piano tutor's pieces.
%! pieces = {"pianobooster__04-FrereJacques.mid", 4; "pianobooster__01-ClairDeLaLune.mid", 4;
%!           "pianobooster__02-LavendersBlue.mid", 4; "pianobooster__03-UpAndDown.mid", 4};
%! programs = {0, "piano"; 6, "harpsichord"; 40, "violin"};
%! worst = 1;
%! for i = 1:rows (pieces)
%!   file = fullfile (dir, pieces{i,1});
%!   if (! exist (file, "file"))
%!     printf ("%s: not in the corpus folder, skipped\n", pieces{i,1});
%!     continue;
%!   endif
%!   ch = pieces{i,2};
%!   for k = 1:rows (programs)
%!     mid = [tempname() ".mid"];
%!     cmd = sprintf ("'%s' '%s' | awk '!/ ch=/ || / ch=%d /' | sed 's/PrCh ch=%d p=[0-9]*/PrCh ch=%d p=%d/' | '%s' > '%s'",
%!                    tools.mididis, file, ch, ch, ch, programs{k,1}, tools.midiasm, mid);
%!     [st, out] = system (cmd);
%!     assert (st, 0, out);
%!     N = midi_notes (mid);
%!     [x, SR] = render (mid, tools.config, tools.timidity);
%!     unlink (mid);
%!     [hit, voiced, frames] = score_rendering (x, SR, N);
%!     printf ("%-40s %-11s %5d frames, %5.1f %% voiced, %5.1f %% of them within 50 cents\n",
%!             pieces{i,1}, programs{k,2}, frames, 100 * voiced / frames, 100 * hit / voiced);
%!     assert (voiced >= 0.8 * frames);
%!     assert (hit >= 0.85 * voiced);
%!     worst = min (worst, hit / voiced);
%!   endfor
%! endfor
%! printf ("pitch_track on the rendered melodies: at worst %.1f %% of voiced frames within 50 cents\n", 100 * worst);

%!test
%! [dir, tools] = render_tools ();
%! if (isempty (tools))
%!   return;
%! endif
%! ## Every frame whose centre lies in a note counts, the note's key its
%! ## truth; frames between notes count as false alarms when voiced.
%! pieces = {"pianobooster__04-FrereJacques.mid", 4; "chuck-data__bwv772.mid", 6;
%!           "freedink-data__18.mid", 2};
%! programs = {0, "piano"; 30, "guitar"};
%! all = struct ("notes", 0, "rest", 0, "voiced", 0, "hit", 0, "octave", 0, "false", 0);
%! for i = 1:rows (pieces)
%!   file = fullfile (dir, pieces{i,1});
%!   if (! exist (file, "file"))
%!     printf ("%s: not in the corpus folder, skipped\n", pieces{i,1});
%!     continue;
%!   endif
%!   for k = 1:rows (programs)
%!     [x, SR, N] = render_melody (file, pieces{i,2}, programs{k,1}, tools);
%!     [f0, t] = pitch_track (x, SR);
%!     s = score_pitch_frames (f0, t, N);
%!     printf ("%-36s %-7s %5.1f %% within 50 cents, %4.1f %% octaves off, recall %5.1f %%, false alarms %5.1f %%\n",
%!             pieces{i,1}, programs{k,2}, 100 * s.hit / s.voiced, 100 * s.octave / s.voiced,
%!             100 * s.voiced / s.notes, 100 * s.false / s.rest);
%!     assert (s.hit >= 0.87 * s.voiced);
%!     for f = fieldnames (all)'
%!       all.(f{1}) += s.(f{1});
%!     endfor
%!   endfor
%! endfor
%! if (all.notes > 0)
%!   printf ("pooled: %5.1f %% within 50 cents, %4.1f %% octaves off, recall %5.1f %%, false alarms %5.1f %%\n",
%!           100 * all.hit / all.voiced, 100 * all.octave / all.voiced, 100 * all.voiced / all.notes,
%!           100 * all.false / all.rest);
%!   assert (all.hit >= 0.94 * all.voiced);
%!   assert (all.octave <= 0.025 * all.voiced);
%!   assert (all.voiced >= 0.92 * all.notes);
%!   assert (all.false <= 0.08 * all.rest);
%! endif

%!test
%! ## C3 held, C4 struck half a second later: the new note is the pick in
%! ## nearly all its frames although C3's partials hold all of C4's.
%! if (isempty (getenv ("TIMIDITY")) || isempty (getenv ("TIMIDITY_CONFIG")))
%!   return;
%! endif
%! [x, SR] = render_notes ([0 1.5 48 100; 0.5 1 60 100], 0);
%! on = find (abs (x) > 1e-3, 1) / SR;
%! [f0, t] = pitch_track (x, SR);
%! k = t - 1024 / SR >= on + 0.5 & t + 1024 / SR < on + 1.5;
%! assert (nnz (abs (f0(k) - 261.63) < 8) >= 0.8 * nnz (k));
