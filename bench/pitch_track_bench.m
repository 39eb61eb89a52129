## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## pitch_track_bench  pitch_track on single-channel melodies of the MIDI
## corpus, each cut out of its file's text (mididis | awk | midiasm), given
## a piano (General MIDI 0), violin (40), clarinet (71) and distorted
## guitar (30) sound and rendered by timidity with freepats (22050 Hz,
## mono). Frames as pitch_track cuts them (window 2048, hop 256, frame j
## centred at (j H + W/2) / SR); score_pitch_frames scores them as
## ../shared/tools/score_frames.py does: a frame whose centre lies in a
## note is a note frame, its truth the latest-starting such note. Prints
## per melody and instrument, and pooled: the share of voiced note frames
## within 50 cents, octave errors among them, voicing recall, false alarms
## (voiced rest frames), and pitch_track's time per minute of audio. Beside
## pitch_track, where node and bench/pitch_peers/node_modules are there
## (npm install in bench/pitch_peers), essentia.js's
## PredominantPitchMelodia, PitchMelodia and PitchYinFFT on the same frames
## (bench/pitch_peers/peers.js). A figure for people, not a test. From the
## repository, with the modules and programs built in build/NAME:
##   octave-cli --eval "addpath('bench'); pitch_track_bench('build/NAME')"
## pitch_track_bench (BUILD, "sweep") prints instead the pooled figures of
## pitch_track for each value of "bins", "band", "harmonics", "even",
## "decay", "short", "settle" and "smooth" in turn, the others at their defaults;
## pitch_track_bench (BUILD, "sweep", NAME) for the option NAME alone.
## Environment: MIDI_CORPUS_DIR (default ../shared/corpus/midi),
## TIMIDITY, TIMIDITY_CONFIG (default timidity, /etc/timidity/freepats.cfg).
function pitch_track_bench (build, what, which)
  if (nargin < 2)
    what = "table";
  endif
  build = make_absolute_filename (build);
  here = fileparts (mfilename ("fullpath"));
  [R, SR] = melody_renderings (build);
  if (strcmp (what, "sweep"))
    if (nargin < 3)
      which = "";
    endif
    sweep (R, SR, which);
    return;
  endif

  peers = {"PredominantPitchMelodia", "PitchMelodia", "PitchYinFFT"};
  js = fullfile (here, "pitch_peers", "peers.js");
  with_peers = (isfolder (fullfile (here, "pitch_peers", "node_modules", "essentia.js"))
                && system ("node --version > /dev/null 2>&1") == 0);
  if (! with_peers)
    printf ("node or bench/pitch_peers/node_modules missing: pitch_track alone\n");
    peers = {};
  endif
  names = [{"pitch_track"}, peers];
  pooled = repmat (blank (), 1, numel (names));
  printf ("%-36s %-9s %-24s %7s %7s %7s %7s\n", "melody", "sound", "tracker", "50 c %", "oct %", "recall", "false");
  spent = minutes = 0;
  for r = 1:rows (R)
    x = R{r,3};
    tic;
    [f0, t] = pitch_track (x, SR);
    spent += toc;
    minutes += rows (x) / SR / 60;
    tracks = {f0};
    if (with_peers)
      Y = node_peer (js, x, SR, "");
      for k = 1:numel (peers)
        tracks{end+1} = Y(:,k)';
      endfor
    endif
    for k = 1:numel (names)
      s = score_pitch_frames (tracks{k}, t, R{r,4});
      pooled(k) = add (pooled(k), s);
      line (R{r,1}, R{r,2}, names{k}, s);
    endfor
  endfor
  for k = 1:numel (names)
    line ("pooled", "all", names{k}, pooled(k));
  endfor
  printf ("pitch_track: %.2f s per minute of 22050 Hz audio (%.1f minutes)\n", 60 * spent / (60 * minutes), minutes);
endfunction

## Pooled figures of pitch_track for each value of an option, the others at
## their defaults.
function sweep (R, SR, which)
  values = {"bins", {1, 1.5, 2, 3, 4}; "band", {[60 2000], [60 2500], [60 3000], [60 4000], [60 6000]};
            "harmonics", {6, 8, 12, 16, 20}; "even", {0.5, 1, 1.3, 1.5, 2, Inf}; "decay", {0, 0.2, 0.32, 0.5};
            "short", {0, 1280, 1536, 1696, 1792}; "settle", {0, 1, 2, 4}; "smooth", {false, true}};
  if (! isempty (which))
    values = values(strcmp (values(:,1), which),:);
  endif
  for v = 1:rows (values)
    for k = 1:numel (values{v,2})
      s = blank ();
      worst = Inf;
      for r = 1:rows (R)
        [f0, t] = pitch_track (R{r,3}, SR, values{v,1}, values{v,2}{k});
        one = score_pitch_frames (f0, t, R{r,4});
        worst = min (worst, one.hit / one.voiced);
        s = add (s, one);
      endfor
      line (values{v,1}, mat2str (values{v,2}{k}), "pitch_track", s);
      printf ("%-36s worst melody and sound %.1f %%\n", "", 100 * worst);
    endfor
  endfor
endfunction

function s = blank ()
  s = struct ("notes", 0, "rest", 0, "voiced", 0, "hit", 0, "octave", 0, "false", 0);
endfunction

function s = add (s, o)
  for f = fieldnames (s)'
    s.(f{1}) += o.(f{1});
  endfor
endfunction

function line (melody, sound, tracker, s)
  printf ("%-36s %-9s %-24s %7.1f %7.1f %7.1f %7.1f\n", melody, sound, tracker, 100 * s.hit / max (s.voiced, 1),
          100 * s.octave / max (s.voiced, 1), 100 * s.voiced / max (s.notes, 1), 100 * s.false / max (s.rest, 1));
endfunction
