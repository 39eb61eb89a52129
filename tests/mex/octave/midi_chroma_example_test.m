## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## The example examples/midi_chroma_example.m on the corpus's piano pieces
## (the pianobooster__* files): rendered, read, compared; in more than 85 %
## of the frames where notes sound, the strongest pitch class of the audio
## is one of theirs, and the picture is written. Environment:
## MIDI_CORPUS_DIR, EXAMPLE (the script), TIMIDITY_CONFIG (for timidity).

%!test
%! dir = getenv ("MIDI_CORPUS_DIR");
%! files = glob (fullfile (dir, "pianobooster__*"));
%! if (isempty (dir) || isempty (files))
%!   printf ("no piano pieces in the corpus folder '%s': nothing rendered\n", dir);
%!   return;
%! endif
%! worst = 1;
%! for i = 1:numel (files)
%!   midi_file = files{i};
%!   png_file = [tempname() ".png"];
%!   evalc ("run (getenv ('EXAMPLE'))");
%!   assert (exist (png_file, "file") == 2);
%!   unlink (png_file);
%!   [~, name] = fileparts (midi_file);
%!   printf ("%-36s hit rate %5.1f %%\n", name, 100 * hit_rate);
%!   assert (hit_rate > 0.85, "%s: hit rate %.3f", name, hit_rate);
%!   worst = min (worst, hit_rate);
%! endfor
%! printf ("midi_chroma_example on %d piano pieces: lowest hit rate %.1f %%\n", numel (files), 100 * worst);
