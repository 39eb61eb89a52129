## SPDX-License-Identifier: MIT
## align_bench  How well and how fast align_midi_audio and align_path_kernel
## work; figures for people, not a test.
##
## Accuracy, with ground truth the benchmark makes: each corpus file is
## copied with another tempo map (mididis | awk -f tests/mex/align_warp.awk
## | midiasm: 25 % faster or slower every two bars, a ritardando, a held
## pause), the copy is rendered with timidity, and the ORIGINAL file is
## aligned with the rendering (given by its name, so that its programs and
## sustain pedal count); the true time of every note is its onset in
## the copy (midi_notes) less the copy's first onset (timidity drops the
## silence before the first note). Printed per file: the median onset
## error and the shares within 50 and 100 ms, over the notes that are not
## drums, for the whole rendering and for an excerpt of it (40 % of it from
## 30 % on, in the subsequence mode; the notes whose true onset lies in it
## and 0.1 s or more before its end: of a note struck later the excerpt
## holds too little to place it by), then the files that meet the goal:
## a median of 20 ms at most, 95 % within 50 ms and 99 % within 100 ms,
## both whole and as an excerpt. A file whose instruments timidity lacks
## is skipped, said so: the default list holds the corpus files it renders
## whole with freepats (piano pieces, melodies, ensemble pieces).
##
## Speed: five minutes against five minutes at 23 ms frames (13000 x 13000
## cells) from two chromagrams, align_path_kernel's time and peak memory;
## align_midi_audio on 5 minutes of rendered music, its time beyond its two
## chromagrams; and the module against the plainest vectorised Octave that
## gives the same path (tests/mex/reference/align_path_kernel_reference.m),
## side by side on one cost matrix.
##
## From the repository, with the modules and programs built (timidity and
## freepats installed):
##   octave-cli --eval "addpath('bench'); align_bench('build/plain')"
## align_bench (BUILD, CORPUS, FILES) takes another corpus folder and a
## cell array of file names; align_bench (BUILD, CORPUS, FILES, "speed") or
## "accuracy" runs one half. Peak memory is read from /proc: Linux only.
function align_bench (build, corpus, files, what)
  here = fileparts (mfilename ("fullpath"));
  root = fullfile (here, "..");
  if (nargin < 2 || isempty (corpus))
    corpus = fullfile (root, "..", "shared", "corpus", "midi");
  endif
  if (nargin < 3 || isempty (files))
    files = {"pianobooster__01-ClairDeLaLune.mid", "pianobooster__04-FrereJacques.mid", ...
             "pianobooster__02-LavendersBlue.mid", "pianobooster__01-StartWithMiddleC.mid", ...
             "pianobooster__04-ClairDeLaLune.mid", "pianobooster__05-ChordOfFMajor.mid", ...
             "chuck-data__bwv772.mid", "freedink-data__105.mid", "freedink-data__104.mid", ...
             "freedink-data__insper.mid", "freedink-data__lively.mid", "freedink-data__7.mid", ...
             "freedink-data__12.mid", "freedink-data__18.mid", "texlive-music__jingle.mid", ...
             "solfege__fanfare.mid", "kobodeluxe-data__test2.mid", ...
             "openttd-openmsx__mosey_along_redfarn.mid", "openttd-openmsx__the_hobo_redfarn.mid", ...
             "openttd-openmsx__boogi_marabi_redfarn.mid", "openttd-openmsx__5432gone_redfarn.mid", ...
             "openttd-openmsx__be_sharp_bw_redfarn.mid", "openttd-openmsx__coconut_run2.mid", ...
             "openttd-openmsx__midnight_snow_run.mid", "openttd-openmsx__run_for_your_life.mid", ...
             "openttd-openmsx__train_filled_with_cash.mid", "openttd-openmsx__tttheme2.mid", ...
             "openttd-openmsx__ultimate_run.mid", "openttd-openmsx__wood_whistles.mid"};
  endif
  if (nargin < 4)
    what = "both";
  endif
  build = make_absolute_filename (build);
  addpath (fullfile (build, "mex", "oct"));
  addpath (fullfile (root, "mex", "functions"));
  addpath (fullfile (root, "tests", "mex", "reference"));
  if (any (strcmp (what, {"both", "accuracy"})))
    accuracy (build, corpus, files, fullfile (root, "tests", "mex", "align_warp.awk"));
  endif
  if (any (strcmp (what, {"both", "speed"})))
    speed (build, corpus, fullfile (root, "tests", "mex", "align_warp.awk"));
  endif
endfunction

function accuracy (build, corpus, files, awk)
  printf ("%-42s %28s   %28s\n", "", "whole rendering", "excerpt (subsequence)");
  printf ("%-42s %8s %9s %9s   %8s %9s %9s\n", "file", "median", "<= 50 ms", "<= 100 ms",
          "median", "<= 50 ms", "<= 100 ms");
  all_w = all_e = [];
  met = {};
  for i = 1:numel (files)
    file = fullfile (corpus, files{i});
    if (! exist (file, "file"))
      printf ("%-42s not in the corpus folder\n", files{i});
      continue;
    endif
    [x, SR, N0, truth, why] = rendering (build, file, awk);
    if (! isempty (why))
      printf ("%-42s skipped: %s\n", files{i}, why);
      continue;
    endif
    p = N0(:,3) != 10;
    tic;
    A = align_midi_audio (file, x, SR);
    tw = toc;
    ew = abs (A(p,1) - truth(p));
    ## The excerpt: 40 % of the rendering from 30 % on.
    n = rows (x);
    a = round (0.3 * n);
    b = round (0.7 * n);
    t0 = a / SR;
    Ae = align_midi_audio (file, x(a+1:b), SR, "subsequence", true);
    in = p & truth >= t0 & truth < b / SR - 0.1;
    ee = abs (Ae(in,1) + t0 - truth(in));
    ee(isnan (ee)) = Inf;
    printf ("%-42s %s   %s   (%d notes, %.0f s, aligned in %.1f s)\n", files{i}, figures (ew), figures (ee),
            nnz (p), n / SR, tw);
    if (goal (ew) && goal (ee))
      met{end+1} = files{i};
    endif
    all_w = [all_w; ew];
    all_e = [all_e; ee];
  endfor
  printf ("%-42s %s   %s\n", "all notes together", figures (all_w), figures (all_e));
  printf ("goal met, whole and excerpt, on %d files: %s\n", numel (met), strjoin (met, ", "));
endfunction

## Median, share within 50 ms and within 100 ms of the errors E.
function s = figures (e)
  if (isempty (e))
    s = sprintf ("%8s %9s %9s", "-", "-", "-");
  else
    s = sprintf ("%6.1f ms %8.1f %% %8.1f %%", 1000 * median (e), 100 * mean (e <= 0.05), 100 * mean (e <= 0.1));
  endif
endfunction

function ok = goal (e)
  ok = ! isempty (e) && (median (e) <= 0.02 && mean (e <= 0.05) >= 0.95 && mean (e <= 0.1) >= 0.99);
endfunction

## The rendering of a copy of FILE with another tempo map, the original's
## notes and the true onset of each in the rendering; WHY says why not.
function [x, SR, N0, truth, why] = rendering (build, file, awk)
  x = [];
  SR = 22050;
  truth = [];
  why = "";
  N0 = midi_notes (file);
  copy = [tempname() ".mid"];
  wav = [tempname() ".wav"];
  cmd = sprintf ("'%s' '%s' | awk -f '%s' | '%s' > '%s'", fullfile (build, "mididis", "mididis"), file, awk,
                 fullfile (build, "midiasm", "midiasm"), copy);
  [st, out] = system (cmd);
  if (st != 0)
    why = ["the copy could not be made: " out];
    return;
  endif
  timidity = getenv ("TIMIDITY");
  if (isempty (timidity))
    timidity = "timidity";
  endif
  config = getenv ("TIMIDITY_CONFIG");
  if (isempty (config) && exist ("/etc/timidity/freepats.cfg", "file"))
    config = "/etc/timidity/freepats.cfg";
  endif
  if (! isempty (config))
    config = sprintf ("-c '%s'", config);
  endif
  [st, out] = system (sprintf ("'%s' %s -Ow -s %d --output-mono -o '%s' '%s' 2>&1", timidity, config, SR, wav, copy));
  N1 = midi_notes (copy);
  unlink (copy);
  if (st != 0 || ! exist (wav, "file"))
    why = ["timidity could not render it: " out];
    return;
  endif
  [x, SR] = audioread (wav);
  unlink (wav);
  if (! isempty (strfind (out, "No instrument mapped")))
    why = "timidity lacks some of its instruments";
    return;
  endif
  truth = N1(:,1) - N1(1,1);
endfunction

function speed (build, corpus, awk)
  ## The module: 13000 x 13000 cells from two 12 x 13000 chromagrams.
  rand ("seed", 1);
  X = rand (12, 13000) .^ 4;
  Y = X(:, min (13000, max (1, round ((1:13000) .* (0.9 + 0.2 * rand (1, 13000))))));
  align_path_kernel (X(:, 1:100), Y(:, 1:100), [2 1 1]);
  reset_peak ();
  before = status_kb ("VmRSS");
  tic;
  P = align_path_kernel (X, Y, [2 1 1]);
  tk = toc;
  peak = (status_kb ("VmHWM") - before) / 1024;
  printf ("align_path_kernel, 13000 x 13000 cells (two 12 x 13000 chromagrams): %.2f s, peak %.0f MB beyond before the call\n",
          tk, peak);

  ## The module against the plainest vectorised Octave, one cost matrix.
  n = 3000;
  D = 1 - unit (X(:, 1:n))' * unit (Y(:, 1:n));
  tic;
  [P1, c1] = align_path_kernel (D, [2 1 1]);
  t1 = toc;
  tic;
  [P2, c2] = align_path_kernel_reference (D, [2 1 1]);
  t2 = toc;
  printf ("%d x %d cells, D given: align_path_kernel %.3f s, plain vectorised Octave %.2f s: %.0f times as fast, %s path\n",
          n, n, t1, t2, t2 / t1, ifelse_text (isequal (P1, P2) && c1 == c2, "the same", "NOT THE SAME"));

  ## align_midi_audio on about 5 minutes of rendered music, against its two chromagrams.
  file = fullfile (corpus, "crimson__default.mid");
  if (! exist (file, "file"))
    printf ("%s is not in the corpus folder: align_midi_audio not timed\n", file);
    return;
  endif
  [x, SR, N0, ~, why] = rendering (build, file, awk);
  if (isempty (x))
    printf ("crimson__default.mid: %s\n", why);
    return;
  endif
  x = x(1:min (end, 300 * SR));
  N0 = N0(N0(:,1) < 300, :);
  H = round (0.0058 * SR);
  W = min (2048, 2 ^ nextpow2 (0.05 * SR));
  tic;
  [~, ~, t] = audio_chromagram (x, SR, "hop", H, "window", W);
  ts = t(1) + (0:numel (t) - 1) * H / SR;
  midi_chromagram (N0, ts, "harmonics", 3, "decay", 0.5, "release", 0.1);
  tc = toc;
  tic;
  align_midi_audio (N0, x, SR);
  ta = toc;
  printf ("align_midi_audio, %.0f s of music (%d notes) against its score: %.1f s, of which %.1f s for the two chromagrams: %.1f s beyond them\n",
          rows (x) / SR, rows (N0), ta, tc, ta - tc);
endfunction

function s = ifelse_text (c, a, b)
  s = b;
  if (c)
    s = a;
  endif
endfunction

function U = unit (X)
  n = sqrt (sum (X .^ 2, 1));
  n(n == 0) = 1;
  U = X ./ n;
endfunction

function reset_peak ()
  fid = fopen ("/proc/self/clear_refs", "w");
  if (fid >= 0)
    fputs (fid, "5");
    fclose (fid);
  endif
endfunction

function kb = status_kb (field)
  kb = NaN;
  t = fileread ("/proc/self/status");
  m = regexp (t, [field ":\\s*(\\d+)"], "tokens", "once");
  if (! isempty (m))
    kb = str2double (m{1});
  endif
endfunction
