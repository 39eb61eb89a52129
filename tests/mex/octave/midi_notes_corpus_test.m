## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

## midi_notes against python3-mido on every file below the corpus folder:
## the same notes, onsets and offsets within 1 microsecond. Each file is
## sorted into one outcome: agree; warn and agree (bytes or track chunks
## after the tracks the header announces: midi_notes warns with
## midikit:midi_notes:trailing_data and gives the notes of the complete
## announced tracks, which mido reads alone too); both refuse (a damaged or
## non-MIDI file: midi_notes raises an error and mido refuses it too); mido
## refuses what midi_notes reads (mido's reason is printed: a data byte
## above 127, a key signature mido cannot name, a meta event of another
## length than its kind's, or whatever else another collection holds); mido
## reads past damage (midi_notes raises a report of the MIDI reader that
## mididis gives for the same file too); anything else is a disagreement and
## fails. Environment: MIDI_CORPUS_DIR (the folder; unset
## or absent: nothing to compare, said so), PYTHON3 (a Python with mido,
## default /usr/bin/python3), MIDO_SCRIPT (the reference), MIDIDIS (the
## program that tells whether the project's reader refuses a file).

%!test
%! dir = getenv ("MIDI_CORPUS_DIR");
%! if (isempty (dir) || ! isfolder (dir))
%!   printf ("corpus folder '%s' not set or absent: nothing compared\n", dir);
%!   return;
%! endif
%! [~, list] = system (sprintf ("find '%s' -type f | LC_ALL=C sort", dir));
%! files = strsplit (strtrim (list), "\n");
%! py = getenv ("PYTHON3");
%! if (isempty (py))
%!   py = "/usr/bin/python3";
%! endif
%! out = tempname ();
%! mkdir (out);
%! args = sprintf (" '%s'", files{:});
%! [st, msg] = system (sprintf ("'%s' '%s' '%s'%s", py, getenv ("MIDO_SCRIPT"), out, args));
%! assert (st, 0, msg);
%! counts = struct ("agree", 0, "warn_agree", 0, "both_refuse", 0, "mido_refuses", 0, "past", 0, "disagree", 0);
%! worst = 0;
%! ## The warning is read from lastwarn, not shown.
%! warning ("on", "quiet", "local");
%! for i = 1:numel (files)
%!   ref = strsplit (strtrim (fileread (sprintf ("%s/%d.txt", out, i))), "\n");
%!   lastwarn ("", "");
%!   try
%!     N = midi_notes (files{i});
%!     err = "";
%!   catch e
%!     err = e.message;
%!   end_try_catch
%!   [warned, id] = lastwarn ();
%!   if (! isempty (err) || ! strcmp (id, "midikit:midi_notes:trailing_data"))
%!     warned = "";
%!   endif
%!   name = files{i}(numel (dir) + 2:end);
%!   if (strncmp (ref{1}, "refused", 7))
%!     if (! isempty (err))
%!       counts.both_refuse++;
%!       printf ("both refuse    %s: %s; mido: %s\n", name, err, ref{1}(9:end));
%!     else
%!       counts.mido_refuses++;
%!       if (! isempty (warned))
%!         printf ("mido refuses   %s: midi_notes reads it with a warning (%s; mido: %s)\n", name, warned, ref{1}(9:end));
%!       else
%!         printf ("mido refuses   %s: midi_notes reads it (%s)\n", name, ref{1}(9:end));
%!       endif
%!     endif
%!     continue;
%!   endif
%!   if (! isempty (err) && ! isempty (getenv ("MIDIDIS"))
%!           && system (sprintf ("'%s' '%s' > /dev/null 2>&1", getenv ("MIDIDIS"), files{i})) != 0)
%!     counts.past++;
%!     printf ("mido reads on  %s: the MIDI reader refuses it, and mididis too (%s)\n", name, err);
%!     continue;
%!   elseif (! isempty (err))
%!     counts.disagree++;
%!     printf ("DISAGREE       %s: midi_notes refuses (%s), mido reads it\n", name, err);
%!     continue;
%!   endif
%!   M = zeros (numel (ref) - 1, 6);
%!   for k = 2:numel (ref)
%!     M(k-1,:) = sscanf (ref{k}, "%f")';
%!   endfor
%!   ## Notes as sets: by track, channel, key, velocity, onset.
%!   A = sortrows (N, [6 3 4 5 1 2]);
%!   B = sortrows (M, [6 3 4 5 1 2]);
%!   if (! isequal (size (A), size (B)) || ! isequal (A(:,3:6), B(:,3:6)))
%!     counts.disagree++;
%!     printf ("DISAGREE       %s: %d notes, mido %d, or other keys\n", name, rows (A), rows (B));
%!     continue;
%!   endif
%!   d = max ([0; abs(A(:,1:2)(:) - B(:,1:2)(:))]);
%!   worst = max (worst, d);
%!   if (d > 1e-6)
%!     counts.disagree++;
%!     printf ("DISAGREE       %s: times differ by %.3g s\n", name, d);
%!   elseif (! isempty (warned))
%!     counts.warn_agree++;
%!     printf ("warns, agrees  %s: midi_notes warns (%s) and agrees with mido on the complete tracks\n", name, warned);
%!   else
%!     counts.agree++;
%!   endif
%! endfor
%! confirm_recursive_rmdir (false, "local");
%! rmdir (out, "s");
%! printf ("midi_notes vs mido: %d agree, %d warn and agree, %d both refuse, %d mido refuses, %d mido reads past damage, %d disagree; largest time difference %.3g s\n",
%!         counts.agree, counts.warn_agree, counts.both_refuse, counts.mido_refuses, counts.past, counts.disagree, worst);
%! assert (counts.disagree, 0);
%! assert (counts.agree + counts.warn_agree + counts.both_refuse + counts.mido_refuses + counts.past, numel (files));
