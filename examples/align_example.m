## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## align_example  From a score to its recording: align a MIDI file with a
## recording of it (align_midi_audio), print where its first notes sound,
## and draw two pictures into PNG files: the cost matrix of the first pass
## with the path over it, and the chromagrams of the score and of the
## recording, each with its notes, the recording's in the aligned times.
## Copy it and change what you need.
##
## From a shell, with the modules and functions on the path:
##   octave-cli --path LIB/midikit/mex align_example.m song.mid take.wav out
## writes out_cost.png and out_chroma.png. Without take.wav the example makes
## a recording itself: timidity plays song.mid at 80 % of its tempo (its
## configuration from TIMIDITY_CONFIG when that is set). Inside Octave, set
## midi_file (and wav_file, png_prefix) first:
##   midi_file = "song.mid"; wav_file = "take.wav"; align_example
## Afterwards A holds the notes in the recording's time and map the time map.

if (strcmp (program_name (), "align_example.m"))
  args = argv ();
  midi_file = args{1};
  wav_file = "";
  png_prefix = "align_example";
  if (numel (args) >= 2)
    wav_file = args{2};
  endif
  if (numel (args) >= 3)
    png_prefix = args{3};
  endif
endif
if (! exist ("wav_file", "var"))
  wav_file = "";
endif
if (! exist ("png_prefix", "var"))
  png_prefix = "align_example";
endif

## 1. The recording: the one given, or timidity's at 80 % of the tempo.
made = isempty (wav_file);
if (made)
  wav_file = [tempname() ".wav"];
  config = getenv ("TIMIDITY_CONFIG");
  if (! isempty (config))
    config = sprintf ('-c "%s"', config);
  endif
  [st, out] = system (sprintf ('timidity %s -T 80 -Ow -s 22050 --output-mono -o "%s" "%s" 2>&1',
                               config, wav_file, midi_file));
  if (st != 0 || ! exist (wav_file, "file"))
    error ("align_example: timidity could not render %s: %s", midi_file, out);
  endif
endif
[x, SR] = audioread (wav_file);
if (made)
  unlink (wav_file);
endif

## 2. The alignment: the notes in the recording's time, and the map.
N = midi_notes (midi_file);
[A, map, P, info] = align_midi_audio (N, x, SR, "channel", "mix");
printf ("%s: %d notes aligned with %.1f s of recording; the first ones:\n", midi_file, rows (N), rows (x) / SR);
printf ("  score %7.3f s -> recording %7.3f s  (key %d)\n", [N(1:min (5, end), 1), A(1:min (5, end), 1), N(1:min (5, end), 4)]');

## 3. The pictures.
warning ("off", "Octave:gnuplot-graphics");
graphics_toolkit ("gnuplot");
[~, name] = fileparts (midi_file);
## The first pass's cost matrix (46 ms frames: chroma and onsets) and its path.
unit = @(C) C ./ max (sqrt (sum (C .^ 2, 1)), eps);
D = 1 - unit (info.X)' * unit (info.Y);
h = figure ("visible", "off", "position", [0 0 800 700]);
imagesc (info.tc, info.tsc, D);
axis xy;
colormap (gray ());
hold on;
plot (info.tc(info.coarse(:,2)), info.tsc(info.coarse(:,1)), "r-", "linewidth", 2);
hold off;
xlabel ("Recording (s)");
ylabel ("Score (s)");
title (sprintf ("%s: cost (1 - cosine of chroma and onsets) and the path", name), "interpreter", "none");
print (h, [png_prefix "_cost.png"], "-dpng", "-r80");
close (h);
## The two chromagrams, rows from C, each frame scaled to its largest
## class, with the notes (not the drums) over them.
names = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
p = N(:,3) != 10;
h = figure ("visible", "off", "position", [0 0 1000 700]);
panels = {info.ts, info.Cm, N(p,:), "Score (MIDI seconds)"; info.t, info.C, A(p,:), "Recording, with the aligned notes (s)"};
for k = 1:2
  [t, C, notes, label] = panels{k,:};
  subplot (2, 1, k);
  C = C([4:12, 1:3], :);
  imagesc (t, 0:11, C ./ max (max (C, [], 1), eps));
  axis xy;
  colormap (flipud (gray ()));
  hold on;
  for i = 1:rows (notes)
    plot (notes(i,1:2), mod (notes(i,4), 12) * [1 1], "r-", "linewidth", 2);
  endfor
  hold off;
  set (gca, "ytick", 0:11, "yticklabel", names);
  xlabel (label);
  ylabel ("Pitch class");
endfor
print (h, [png_prefix "_chroma.png"], "-dpng", "-r80");
close (h);
printf ("wrote %s_cost.png and %s_chroma.png\n", png_prefix, png_prefix);
