## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## align_path_kernel and align_midi_audio on the modules on the path: the
## module gives the plain Octave recurrence's path (reference/
## align_path_kernel_reference.m) and the MEX and native builds give the
## same bits (MEX_BUILD_DIR, OCT_BUILD_DIR); a score given as a file
## brings its sustain pedal and instruments into the score's chromagram;
## then two corpus pieces, copied with another tempo map (mididis | awk -f
## ALIGN_WARP | midiasm) and rendered by timidity, are aligned whole and as
## an excerpt in the subsequence mode, against the copy's note times. Environment:
## MIDI_CORPUS_DIR, MIDIDIS, MIDIASM, ALIGN_WARP, TIMIDITY, TIMIDITY_CONFIG
## (unset or absent: the rendering is skipped, said so).

%!function [x, SR, N0, truth] = warped_rendering (file)
%!  x = [];
%!  SR = 22050;
%!  N0 = midi_notes (file);
%!  truth = [];
%!  copy = [tempname() ".mid"];
%!  wav = [tempname() ".wav"];
%!  [st, out] = system (sprintf ("'%s' '%s' | awk -f '%s' | '%s' > '%s'", getenv ("MIDIDIS"), file,
%!                               getenv ("ALIGN_WARP"), getenv ("MIDIASM"), copy));
%!  assert (st, 0, out);
%!  [st, out] = system (sprintf ("'%s' -c '%s' -Ow -s %d --output-mono -o '%s' '%s' 2>&1", getenv ("TIMIDITY"),
%!                               getenv ("TIMIDITY_CONFIG"), SR, wav, copy));
%!  N1 = midi_notes (copy);
%!  unlink (copy);
%!  assert (st, 0, out);
%!  if (! isempty (strfind (out, "No instrument mapped")))
%!    printf ("%s: timidity lacks some of its instruments, skipped\n", file);
%!    unlink (wav);
%!    return;
%!  endif
%!  [x, SR] = audioread (wav);
%!  unlink (wav);
%!  assert (N1(:,4), N0(:,4));          # the same notes, in the same order
%!  truth = N1(:,1) - N1(1,1);          # timidity starts at the first note
%!endfunction

%!function s = bits (x)
%!  s = sprintf ("%s %s|%s", class (x), mat2str (size (x)), sprintf ("%016x", typecast (x(:), "uint64")));
%!endfunction

%!test
%! ## The module's path is the plain recurrence's, ties and all.
%! rand ("seed", 2);
%! for k = 1:6
%!   D = rand (40 + 30 * k, 300 - 20 * k);
%!   if (k > 3)
%!     D = round (3 * D);                # whole costs: many ties
%!   endif
%!   for sub = [false true]
%!     args = {};
%!     if (sub)
%!       args = {"subsequence"};
%!     endif
%!     [P, c] = align_path_kernel (D, [2 1 1], args{:});
%!     [Q, d] = align_path_kernel_reference (D, [2 1 1], sub);
%!     assert (P, Q);
%!     assert (c, d);
%!   endfor
%! endfor

%!test
%! ## Both builds: the same bits and the same messages.
%! mexdir = getenv ("MEX_BUILD_DIR");
%! octdir = getenv ("OCT_BUILD_DIR");
%! if (isempty (mexdir) || isempty (octdir))
%!   printf ("MEX_BUILD_DIR or OCT_BUILD_DIR unset: the builds are not compared\n");
%!   return;
%! endif
%! rand ("seed", 4);
%! X = rand (12, 300) .^ 3;
%! Y = X(:, sort (randi (300, 1, 400)));
%! D = 1 - (X ./ sqrt (sum (X .^ 2)))' * (Y ./ sqrt (sum (Y .^ 2)));
%! B = [max(1, round ((1:400) * 0.75) - 30); min(300, round ((1:400) * 0.75) + 30)];
%! B(1,1) = 1;
%! B(2,end) = 300;
%! calls = {{D, [2 1 1]}, {D, [1 1 1], "subsequence"}, {X, Y, [2 1 1]}, {X, Y, [1 2 2], "band", B}, ...
%!          {X, Y(:, 50:150), [2 1 1], "subsequence"}, {[0 NaN; 1 1], [1 1 1]}, {D, [1 0 1]}, ...
%!          {X, Y, [1 1 1], "band", B(:, 1:end-1)}, {X, [Y; Y], [1 1 1]}};
%! out = {};
%! saved = path ();
%! for dir = {mexdir, octdir}
%!   addpath (dir{1});
%!   rehash ();
%!   [~, ~, ext] = fileparts (which ("align_path_kernel"));
%!   assert (ext, {".mex", ".oct"}{numel (out) + 1});
%!   r = {};
%!   for i = 1:numel (calls)
%!     try
%!       [P, c] = align_path_kernel (calls{i}{:});
%!       r{end+1} = [bits(P) bits(c)];
%!     catch err
%!       r{end+1} = err.message;
%!     end_try_catch
%!   endfor
%!   out{end+1} = r;
%!   rmpath (dir{1});
%!   clear align_path_kernel;
%! endfor
%! path (saved);
%! assert (out{1}, out{2});
%! assert (sum (strncmp (out{1}, "double", 6)), 5);   # five calls gave results

%!test
%! ## A score given as a file brings its sustain pedal and its instruments:
%! ## a piano note let go under the pedal sounds on until the pedal is let
%! ## up (2 s), an organ's note (program 19) does not decay; given as notes,
%! ## neither. Rows from A: C is row 4, E row 8.
%! if (isempty (getenv ("MIDIASM")))
%!   printf ("MIDIASM unset: no file written\n");
%!   return;
%! endif
%! txt = [tempname() ".txt"];
%! mid = [tempname() ".mid"];
%! fid = fopen (txt, "w");
%! fprintf (fid, "MFile 0 1 192\nMTrk\n0 Tempo 500000\n0 PrCh ch=1 p=0\n0 PrCh ch=2 p=19\n0 Par ch=1 c=64 v=127\n");
%! fprintf (fid, "0 On ch=1 n=60 v=100\n0 On ch=2 n=64 v=100\n192 Off ch=1 n=60 v=0\n384 Off ch=2 n=64 v=0\n");
%! fprintf (fid, "768 Par ch=1 c=64 v=0\n1152 Meta TrkEnd\nTrkEnd\n");
%! fclose (fid);
%! [st, out] = system (sprintf ("'%s' '%s' '%s'", getenv ("MIDIASM"), txt, mid));
%! unlink (txt);
%! assert (st, 0, out);
%! SR = 8000;
%! n = (0:3*SR-1)';
%! x = 0.3 * sin (2*pi*261.63*n/SR) .* exp (-n/SR) + 0.3 * sin (2*pi*329.63*n/SR) .* (n < SR);
%! [~, ~, ~, a] = align_midi_audio (mid, x, SR);
%! [~, ~, ~, b] = align_midi_audio (midi_notes (mid), x, SR);
%! unlink (mid);
%! at = @(i, s) interp1 (i.ts, 1:numel (i.ts), s, "nearest");
%! assert (a.Cm(4, at (a, 1.5)) > 0.02);                         # held by the pedal
%! assert (b.Cm(4, at (b, 1.5)), 0);
%! assert (a.Cm(8, at (a, 0.9)), a.Cm(8, at (a, 0.1)), 1e-12);   # the organ holds
%! assert (b.Cm(8, at (b, 0.9)) < 0.3 * b.Cm(8, at (b, 0.1)));

%!test
%! ## Three corpus pieces (a piano piece with a guitar, a melody with its
%! ## accompaniment, a two-part invention), whole and as an excerpt (40 % of
%! ## the rendering from 30 % on; its notes struck 0.1 s or more before its
%! ## end): thresholds a little below what the alignment reaches
%! ## (bench/align_bench.m).
%! dir = getenv ("MIDI_CORPUS_DIR");
%! if (isempty (dir) || isempty (getenv ("TIMIDITY")) || isempty (getenv ("MIDIDIS")))
%!   printf ("no corpus folder, timidity or programs: nothing rendered\n");
%!   return;
%! endif
%! ## file, then median, share within 50 and 100 ms, whole and excerpt
%! cases = {"pianobooster__01-ClairDeLaLune.mid", [0.006 0.96 0.96], [0.006 0.96 0.96]
%!          "pianobooster__04-FrereJacques.mid",  [0.007 0.95 0.98], [0.007 0.97 0.98]
%!          "chuck-data__bwv772.mid",             [0.004 0.97 0.985], [0.004 0.97 0.985]};
%! for c = 1:rows (cases)
%!   file = fullfile (dir, cases{c,1});
%!   if (! exist (file, "file"))
%!     printf ("%s: not in the corpus folder, skipped\n", file);
%!     continue;
%!   endif
%!   [x, SR, N0, truth] = warped_rendering (file);
%!   if (isempty (x))
%!     continue;
%!   endif
%!   p = N0(:,3) != 10;
%!   [A, map] = align_midi_audio (file, x, SR);
%!   assert (all (diff (map) > 0));
%!   a = round (0.3 * rows (x));
%!   b = round (0.7 * rows (x));
%!   Ae = align_midi_audio (file, x(a+1:b), SR, "subsequence", true);
%!   in = p & truth >= a / SR & truth < b / SR - 0.1;
%!   e = {abs(A(p,1) - truth(p)), abs(Ae(in,1) + a / SR - truth(in))};
%!   e{2}(isnan (e{2})) = Inf;
%!   for k = 1:2
%!     printf ("%s, %s: median %.1f ms, %.1f %% within 50 ms, %.1f %% within 100 ms\n", cases{c,1},
%!             {"whole", "excerpt"}{k}, 1000 * median (e{k}), 100 * mean (e{k} <= 0.05), 100 * mean (e{k} <= 0.1));
%!     lim = cases{c,k+1};
%!     assert (median (e{k}) <= lim(1));
%!     assert (mean (e{k} <= 0.05) >= lim(2));
%!     assert (mean (e{k} <= 0.1) >= lim(3));
%!   endfor
%!   assert (all (isnan (Ae(p & truth < a / SR - 1, 1))));
%! endfor
