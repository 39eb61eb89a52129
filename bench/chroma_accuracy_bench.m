## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## chroma_accuracy_bench  audio_chromagram against the notes that sound.
## Renders, with timidity and freepats (22050 Hz, mono), the single-channel
## melodies of bench/pitch_track_bench.m (cut out with mididis | awk |
## midiasm, given a piano, violin, clarinet and distorted guitar sound) and
## the first minute of whole corpus pieces with channel 10 (drums) removed.
## Frames as audio_chromagram cuts them (window 2048, hop 256, frame j
## centred at (j H + W/2) / SR). Truth, as ../shared/tools/score_frames.py
## takes it: the pitch classes of the notes sounding at a frame's centre
## (onset <= t < offset, from midi_notes), each with weight 1, whatever
## its velocity or count. Only frames where a note sounds are scored: the
## cosine between the frame's 12 classes and that indicator (0 for an empty
## frame) and top-1, whether the strongest class is one of them. Prints per
## rendering and pooled over all frames: audio_chromagram with "partials"
## 0 (its default) and 1.5, and essentia.js's HPCP with 8 harmonics on the
## same frames where node and bench/pitch_peers/node_modules are there (npm
## install in bench/pitch_peers; bench/pitch_peers/hpcp.js), then the time
## audio_chromagram takes per minute of audio. A figure for people, not a
## test. From the repository, with the modules and programs in build/NAME:
##   octave-cli --eval "addpath('bench'); chroma_accuracy_bench('build/NAME')"
## chroma_accuracy_bench (BUILD, "sweep") prints instead the pooled figures
## (melodies, pieces, all) and the time for each value of "partials".
## Environment: MIDI_CORPUS_DIR (default ../shared/corpus/midi),
## TIMIDITY, TIMIDITY_CONFIG (default timidity, /etc/timidity/freepats.cfg).
function chroma_accuracy_bench (build, what)
  if (nargin < 2)
    what = "table";
  endif
  build = make_absolute_filename (build);
  here = fileparts (mfilename ("fullpath"));
  [R, SR, tools, corpus] = melody_renderings (build);
  pieces = {"chuck-data__bwv772.mid", "openttd-openmsx__harp_harmony.mid",
            "openttd-openmsx__city_blues_redfarn.mid", "freedink-data__love.mid"};
  for i = 1:numel (pieces)
    [x, SR, N] = render_piece (fullfile (corpus, pieces{i}), 60, tools);
    R(end+1,:) = {strrep(pieces{i}, ".mid", ""), "whole", x, N};
  endfor
  if (strcmp (what, "sweep"))
    sweep (R, SR);
    return;
  endif

  js = fullfile (here, "pitch_peers", "hpcp.js");
  with_peer = (isfolder (fullfile (here, "pitch_peers", "node_modules", "essentia.js"))
               && system ("node --version > /dev/null 2>&1") == 0);
  if (! with_peer)
    printf ("node or bench/pitch_peers/node_modules missing: audio_chromagram alone\n");
  endif
  names = {"partials 0", "partials 1.5"};
  calls = {{"partials", 0}, {"partials", 1.5}};
  if (with_peer)
    names{end+1} = "HPCP 8";
  endif
  printf ("%-36s %-8s %6s", "rendering", "sound", "frames");
  printf (" | %-17s", names{:});
  printf ("\n%-52s", "");
  printf (" | %8s %8s", repmat ({"cosine", "top-1 %"}, 1, numel (names)){:});
  printf ("\n");
  pooled = repmat (blank (), 3, numel (names));      # melodies, pieces, all
  spent = zeros (1, 2);
  minutes = 0;
  for r = 1:rows (R)
    x = R{r,3};
    minutes += rows (x) / SR / 60;
    s = blank ();
    for k = 1:2
      tic;
      [C, ~, t] = audio_chromagram (x, SR, "start", "C", calls{k}{:});
      spent(k) += toc;
      s(k) = score_chroma (C, t, R{r,4});
    endfor
    if (with_peer)
      C = hpcp (js, x, SR);
      s(3) = score_chroma (C([4:12, 1:3],:), t, R{r,4});
    endif
    g = 1 + strcmp (R{r,2}, "whole");
    for k = 1:numel (names)
      pooled(g,k) = add (pooled(g,k), s(k));
      pooled(3,k) = add (pooled(3,k), s(k));
    endfor
    line (R{r,1}, R{r,2}, s);
  endfor
  groups = {"pooled melodies", "pooled pieces", "pooled all"};
  for g = 1:3
    line (groups{g}, "", pooled(g,:));
  endfor
  printf ("audio_chromagram: %.3f s per minute of 22050 Hz audio with \"partials\" 0, %.3f s with 1.5 (%.1f minutes)\n",
          spent / minutes, minutes);
endfunction

## Pooled figures for each value of "partials".
function sweep (R, SR)
  values = {"partials", {0, 0.5, 1, 1.25, 1.5, 2, 3}};
  printf ("%-10s %-6s | %-26s | %-26s | %-26s\n", "option", "value", "melodies: cosine, top-1 %",
          "pieces: cosine, top-1 %", "all: cosine, top-1 %");
  for v = 1:rows (values)
    for k = 1:numel (values{v,2})
      s = repmat (blank (), 1, 3);
      tic;
      for r = 1:rows (R)
        [C, ~, t] = audio_chromagram (R{r,3}, SR, "start", "C", values{v,1}, values{v,2}{k});
        one = score_chroma (C, t, R{r,4});
        g = 1 + strcmp (R{r,2}, "whole");
        s(g) = add (s(g), one);
        s(3) = add (s(3), one);
      endfor
      e = toc;
      printf ("%-10s %-6s", values{v,1}, num2str (values{v,2}{k}));
      printf (" | %12.4f %12.2f", [[s.cos] ./ [s.n]; 100 * [s.top] ./ [s.n]]);
      printf (" | %.1f s\n", e);
    endfor
  endfor
endfunction

## C (12 x F, row 1 = C) against the classes of the notes N sounding at the
## frame times T.
function s = score_chroma (C, t, N)
  G = false (12, numel (t));
  for i = 1:rows (N)
    G(mod (N(i,4), 12) + 1, t >= N(i,1) & t < N(i,2)) = true;
  endfor
  on = any (G, 1);
  C = double (C(:,on));
  C(! isfinite (C)) = 0;
  G = G(:,on);
  nrm = sqrt (sum (C .^ 2, 1));
  cs = sum (C .* G, 1) ./ (nrm .* sqrt (sum (G, 1)));
  cs(nrm == 0) = 0;
  [~, m] = max (C, [], 1);
  top = G(m + 12 * (0:columns (C) - 1)) & nrm > 0;
  s = struct ("n", nnz (on), "cos", sum (cs), "top", nnz (top));
endfunction

## essentia.js's HPCP of X on audio_chromagram's frames, rows from A.
function C = hpcp (js, x, SR)
  C = node_peer (js, x, SR, "8")';
endfunction

## The first SECONDS of FILE without channel 10, rendered as render_melody
## renders; N its notes on the audio's clock.
function [x, SR, N] = render_piece (file, seconds, tools)
  mid = [tempname() ".mid"];
  wav = [tempname() ".wav"];
  cmd = sprintf ("'%s' '%s' | awk '!/ ch=10 /' | '%s' > '%s'", tools.mididis, file, tools.midiasm, mid);
  [st, out] = system (cmd);
  if (st != 0)
    error ("chroma_accuracy_bench: cannot take channel 10 out of %s: %s", file, out);
  endif
  N = midi_notes (mid);
  N(:,1:2) -= min (N(:,1));
  [st, out] = system (sprintf ('"%s" -c "%s" --reverb=d --chorus=d -Ow -s 22050 --output-mono -o "%s" "%s" 2>&1', ...
                               tools.timidity, tools.config, wav, mid));
  unlink (mid);
  if (st != 0 || ! exist (wav, "file"))
    error ("chroma_accuracy_bench: timidity could not render %s: %s", file, out);
  endif
  [x, SR] = audioread (wav);
  unlink (wav);
  x = x(1:min (end, round (seconds * SR)));
  N = N(N(:,1) < rows (x) / SR,:);
endfunction

function s = blank ()
  s = struct ("n", 0, "cos", 0, "top", 0);
endfunction

function s = add (s, o)
  for f = fieldnames (s)'
    s.(f{1}) += o.(f{1});
  endfor
endfunction

function line (name, sound, s)
  printf ("%-36s %-8s %6d", name, sound, s(1).n);
  printf (" | %8.3f %8.1f", [[s.cos] ./ max([s.n], 1); 100 * [s.top] ./ max([s.n], 1)]);
  printf ("\n");
endfunction
