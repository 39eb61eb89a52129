## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## audio_chromagram's "partials" on renderings of corpus music: a melody
## channel on violin and distorted guitar (cut out as
## bench/chroma_accuracy_bench.m does, render_melody) and the first 30 s
## of a two-voice piece on piano. Scored as the benchmark scores: over the
## frames where a note sounds, the cosine between the frame's classes and
## the indicator of the sounding notes' classes, and top-1. With 1.5 the
## cosine must rise on every rendering and by 0.05 pooled, top-1 not fall
## by more than a point. Environment: MIDI_CORPUS_DIR, MIDIDIS, MIDIASM,
## TIMIDITY, TIMIDITY_CONFIG (unset or absent: nothing to render, said so).

%!function [cs, top, n] = scores (x, SR, N, p)
%!  [C, ~, t] = audio_chromagram (x, SR, "start", "C", "partials", p);
%!  G = false (12, numel (t));
%!  for i = 1:rows (N)
%!    G(mod (N(i,4), 12) + 1, t >= N(i,1) & t < N(i,2)) = true;
%!  endfor
%!  on = any (G, 1);
%!  C = C(:,on);
%!  G = G(:,on);
%!  nrm = sqrt (sum (C .^ 2, 1));
%!  c = sum (C .* G, 1) ./ (nrm .* sqrt (sum (G, 1)));
%!  c(nrm == 0) = 0;
%!  [~, m] = max (C, [], 1);
%!  cs = sum (c);
%!  top = nnz (G(m + 12 * (0:columns (C) - 1)) & nrm > 0);
%!  n = nnz (on);
%!endfunction

%!test
%! [dir, tools] = render_tools ();
%! if (isempty (tools))
%!   return;
%! endif
%! cases = {"pianobooster__04-FrereJacques.mid", 4, 40, "violin";
%!          "pianobooster__04-FrereJacques.mid", 4, 30, "guitar";
%!          "chuck-data__bwv772.mid", 0, 0, "piano"};
%! pooled = zeros (2, 3);
%! for i = 1:rows (cases)
%!   file = fullfile (dir, cases{i,1});
%!   if (! exist (file, "file"))
%!     printf ("%s: not in the corpus folder, skipped\n", cases{i,1});
%!     continue;
%!   endif
%!   if (cases{i,2} > 0)
%!     [x, SR, N] = render_melody (file, cases{i,2}, cases{i,3}, tools);
%!   else                                  # every channel but 10
%!     mid = [tempname() ".mid"];
%!     wav = [tempname() ".wav"];
%!     [st, out] = system (sprintf ("'%s' '%s' | awk '!/ ch=10 /' | '%s' > '%s'", tools.mididis, file,
%!                                  tools.midiasm, mid));
%!     assert (st, 0, out);
%!     N = midi_notes (mid);
%!     N(:,1:2) -= min (N(:,1));
%!     [st, out] = system (sprintf ('"%s" -c "%s" --reverb=d --chorus=d -Ow -s 22050 --output-mono -o "%s" "%s" 2>&1',
%!                                  tools.timidity, tools.config, wav, mid));
%!     unlink (mid);
%!     assert (st == 0 && exist (wav, "file"), out);
%!     [x, SR] = audioread (wav);
%!     unlink (wav);
%!     x = x(1:min (end, 30 * SR));
%!   endif
%!   s = zeros (2, 3);
%!   for k = 1:2
%!     [s(k,1), s(k,2), s(k,3)] = scores (x, SR, N, [0 1.5](k));
%!   endfor
%!   printf ("%-36s %-7s cosine %.3f -> %.3f, top-1 %5.1f -> %5.1f %%\n", cases{i,1}, cases{i,4},
%!           s(:,1) ./ s(:,3), 100 * s(:,2) ./ s(:,3));
%!   assert (s(2,1) > s(1,1));
%!   pooled += s;
%! endfor
%! if (pooled(1,3) > 0)
%!   c = pooled(:,1) ./ pooled(:,3);
%!   top = 100 * pooled(:,2) ./ pooled(:,3);
%!   printf ("pooled: cosine %.3f -> %.3f, top-1 %5.1f -> %5.1f %%\n", c, top);
%!   assert (c(2) >= c(1) + 0.05);
%!   assert (top(2) >= top(1) - 1);
%! endif
