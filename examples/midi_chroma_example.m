## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## midi_chroma_example  From a MIDI file to a recording and back: render
## the file with timidity, read its notes in seconds with midi_notes,
## compute the chromagram of the audio with audio_chromagram, and count how
## often the strongest pitch class of a frame is one of the notes sounding
## then (the hit rate). Draws the chromagram with the notes over it into a
## PNG. Copy it and change what you need.
##
## From a shell, with the modules and functions on the path:
##   octave-cli --path LIB/midikit/mex midi_chroma_example.m song.mid song.png
## Inside Octave, set midi_file (and png_file) first:
##   midi_file = "song.mid"; png_file = "song.png"; midi_chroma_example
## Afterwards hit_rate holds the share of frames that hit. timidity reads
## its configuration from TIMIDITY_CONFIG when that is set (for instance
## /etc/timidity/freepats.cfg), else its default one.

if (strcmp (program_name (), "midi_chroma_example.m"))
  args = argv ();
  midi_file = args{1};
  png_file = "midi_chroma_example.png";
  if (numel (args) >= 2)
    png_file = args{2};
  endif
endif
if (! exist ("png_file", "var"))
  png_file = "midi_chroma_example.png";
endif

## 1. Render to mono audio at 22050 Hz, without reverb and chorus.
wav = [tempname() ".wav"];
config = getenv ("TIMIDITY_CONFIG");
if (! isempty (config))
  config = sprintf ('-c "%s"', config);
endif
[st, out] = system (sprintf ('timidity %s --reverb=d --chorus=d -Ow -s 22050 --output-mono -o "%s" "%s" 2>&1',
                             config, wav, midi_file));
if (st != 0 || ! exist (wav, "file"))
  error ("midi_chroma_example: timidity could not render %s: %s", midi_file, out);
endif
[x, SR] = audioread (wav);
unlink (wav);

## 2. The notes in seconds. timidity drops the silence before the first
## note, so the first onset is time 0 of the audio. Channel 10 holds drums,
## whose keys are no pitches.
N = midi_notes (midi_file);
shift = -N(1,1);
pitched = N(N(:,3) != 10, :);

## 3. The chromagram, rows from C, and the time of every frame.
[C, offset, t] = audio_chromagram (x, SR, "start", "C");

## 4. The hit rate: in every frame where pitched notes sound and the audio
## has weight, is the strongest pitch class one of theirs?
on = pitched(:,1) + shift;
off = pitched(:,2) + shift;
hits = 0;
frames = 0;
[weight, strongest] = max (C, [], 1);
for j = 1:numel (t)
  sounding = on <= t(j) & off > t(j);
  if (! any (sounding) || weight(j) == 0)
    continue;
  endif
  frames++;
  hits += any (mod (pitched(sounding,4), 12) == strongest(j) - 1);
endfor
hit_rate = hits / max (frames, 1);
printf ("%s: strongest pitch class among the sounding notes in %.1f %% of %d frames (tuning offset %+.2f)\n",
        midi_file, 100 * hit_rate, frames, offset);

## 5. The picture: the chromagram with the notes drawn over it.
warning ("off", "Octave:gnuplot-graphics");
graphics_toolkit ("gnuplot");
[~, name] = fileparts (midi_file);
chroma_picture (C, t, "notes", pitched, "shift", shift, "start", "C", "file", png_file,
                "title", sprintf ("%s: chromagram and notes (%.0f %% hits)", name, 100 * hit_rate));
printf ("wrote %s\n", png_file);
