## chroma_demo  Draw the chromagram and pitch track of a short piece.
##
## Synthesises eight seconds of a melody over a chord accompaniment (C, C,
## G, C) and analyses it with the extension modules: instfreq_kernel gives
## the instantaneous frequencies I and spectrum S; the weak and out-of-band
## bins are masked (a bin is kept when its magnitude is at least 1/100 of
## the strongest bin of its own frame and above 1e-4, between 50 Hz and
## 5 kHz); chroma_kernel folds the rest into twelve pitch classes and reads
## the tuning offset; pitchtrack_kernel gives the pitch candidates, of which
## the strongest of every frame is drawn. The picture, chromagram above and
## pitch track below, is saved as a PNG file.
##
## How to run it, with the modules on the path (addpath of the installed
## module folder, or pkg load midikit):
##   chroma_demo              inside Octave: writes chroma_demo.png in the
##                            current folder (so does demo chroma_demo)
##   octave-cli --path build/plain/mex/oct examples/chroma_demo.m out.png
##                            from the repository: writes out.png (default
##                            chroma_demo.png); runs headless

## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## A note: five harmonics with a soft attack and a decay, for MIDI key k.
tone_times = @(dur, SR) (0:round (dur * SR) - 1)' / SR;
harmonics = @(t, f0) sin (2 * pi * f0 * t * (1:5)) * (1 ./ (1:5))';
envelope = @(t, dur) min (1, t / 0.02) .* exp (-2.5 * t) .* min (1, (dur - t) / 0.03);
note_tone = @(k, dur, SR, amp) amp * harmonics (tone_times (dur, SR), 440 * 2 ^ ((k - 69) / 12)) ...
                               .* envelope (tone_times (dur, SR), dur);

## The output file comes from the command line only when this file is the
## program octave-cli runs; inside Octave, argv holds Octave's own.
args = argv ();
out = "chroma_demo.png";
if (strcmp (program_name (), "chroma_demo.m") && numel (args) >= 1)
  out = args{end};
endif

SR = 22050;
## Melody, half a second per slot (0 is a rest): E D C D | E E E - | D D D - | E G G -
melody = [76 74 72 74 76 76 76 0 74 74 74 0 76 79 79 0];
chords = [48 60 64 67; 48 60 64 67; 43 59 62 67; 48 60 64 67];   # C, C, G, C: two seconds each
x = zeros (8 * SR, 1);
for i = 1:numel (melody)
  if (melody(i) > 0)
    s = round ((i - 1) * 0.5 * SR);
    y = note_tone (melody(i), 0.5, SR, 1);
    x(s + (1:numel (y))) += y;
  endif
endfor
for c = 1:rows (chords)
  s = round ((c - 1) * 2 * SR);
  for k = chords(c,:)
    y = note_tone (k, 2, SR, 0.3);
    x(s + (1:numel (y))) += y;
  endfor
endfor
x = x / max (abs (x));

## Analysis: 2048-point frames every 256 samples, the first 1025 bins.
Nf = 2048; H = 256; K = 1025;
[I, S] = instfreq_kernel (x, Nf, Nf, H, SR, K);
## The mask: each frame against its own strongest bin, a floor for silence,
## and the band of musical pitch; everything else gets I = 0 (no estimate).
A = abs (S);
keep = A >= 0.01 * max (A, [], 1) & A > 1e-4 & I > 50 & I < 5000;
try
  [C, off] = chroma_kernel (I .* keep, A, 12);
catch
  C = chroma_kernel (I .* keep, A, 12);   # the earlier interface returns no offset
  off = [];
end_try_catch
[P, G] = pitchtrack_kernel (I, S, SR / Nf, 100, 150, 2000, 3000);
t = ((0:columns (I) - 1) * H + Nf / 2) / SR;

## Rows of C start at A (the class of 27.5 Hz); show C at the bottom, B at the top.
names = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
order = [4:12, 1:3];
Cn = C(order,:) ./ max (max (C, [], 1), eps);

## Strongest candidate of every frame that holds a clear one.
[g, j] = max (G, [], 1);
f = P(sub2ind (size (P), j, 1:columns (P)));
keep = g > 0.05 * max (g);

warning ("off", "Octave:gnuplot-graphics");
graphics_toolkit ("gnuplot");
h = figure ("visible", "off", "position", [0 0 900 700]);

subplot (2, 1, 1);
imagesc (t, 1:12, Cn);
axis xy;
colormap (flipud (gray ()));
set (gca, "ytick", 1:12, "yticklabel", names(order));
xlabel ("Time (s)");
ylabel ("Pitch class");
if (isempty (off))
  title ("Chromagram");
else
  title (sprintf ("Chromagram (tuning offset %+.2f semitone)", off));
endif

subplot (2, 1, 2);
semilogy (t(keep), f(keep), "k.", "markersize", 6);
keys = 60:84;
keys = keys(ismember (mod (keys, 12), [0 2 4 5 7 9 11]));
ticks = 440 * 2 .^ ((keys - 69) / 12);
labels = arrayfun (@(k) sprintf ("%s%d", names{mod (k - 57, 12) + 1}, floor (k / 12) - 1), keys, ...
                   "uniformoutput", false);
set (gca, "ytick", ticks, "yticklabel", labels, "ygrid", "on");
axis ([0, 8, 240, 1100]);
xlabel ("Time (s)");
ylabel ("Pitch");
title ("Pitch track: strongest candidate per frame");

print (h, out, "-dpng", "-r90");
printf ("chroma_demo: wrote %s\n", out);

%!demo
%! chroma_demo     # writes chroma_demo.png in the current folder
