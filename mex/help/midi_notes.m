% -*- texinfo -*-
% @deftypefn  {} {@var{N} =} midi_notes (@var{file})
% @deftypefnx {} {[@var{N}, @var{T}] =} midi_notes (@var{file})
% Read the notes of a MIDI file with their onset and offset times in seconds.
%
% @var{file} is the name of a Standard MIDI File (format 0, 1 or 2), of at
% most 4095 characters and with no NUL character in it.  A leading
% @samp{~} names the home folder (@env{HOME}) and a leading @samp{~user}
% that user's, as in Octave's own file functions (@code{tilde_expand}), so
% @code{midi_notes ("~/song.mid")} reads @file{song.mid} in the home folder;
% messages name the file as written.  Only a regular file
% is read, and one of at most 1 GiB (1073741824 bytes), far more than any
% MIDI file holds: a folder, a FIFO or a device such as @file{/dev/zero} is
% refused without being read, and so is a larger file.  @var{N}
% has one row per note and six columns:
% @multitable @columnfractions .1 .8
% @item 1 @tab onset, in seconds from the start of the file
% @item 2 @tab offset, in seconds
% @item 3 @tab channel, 1 to 16
% @item 4 @tab key, 0 to 127 (60 is middle C, 69 the A of 440 Hz)
% @item 5 @tab velocity of the note-on, 1 to 127
% @item 6 @tab track, counting the file's track chunks from 1
% @end multitable
% A key or velocity byte above 127, which only a damaged file holds, is
% given as the file holds it.  Rows are sorted by onset; notes with the same onset keep the order of
% their note-ons in the file (track by track).
%
% Only the tracks the header announces are read.  A file whose announced
% tracks are complete but which holds more after them (bytes, or more track
% chunks: two MIDI files joined end to end, say) gives the notes of those
% tracks, with a warning of identifier
% @code{midikit:midi_notes:trailing_data} that tells what follows them;
% @code{warning ("off", "midikit:midi_notes:trailing_data")} silences it,
% and @code{warning ("error", "midikit:midi_notes:trailing_data")} makes
% such a file an error with the warning's message.  A file cut inside an
% announced track is always an error.
%
% Pairing rules: a note-on with velocity 0 is a note-off.  A note-off ends
% the earliest sounding note of its key and channel in its own track (so a
% key struck twice before its first note-off gives two notes, the first
% ended first); a note-off with no sounding note is ignored.  Notes still
% sounding when their track ends end at the time of the track's last event.
% Notes never pair across tracks.
%
% Times follow the tempo changes of the whole file, whichever track holds
% them, with 500000 microseconds per quarter note until the first; of
% several changes at one tick the last in file order holds.  They are exact
% to far below a microsecond (the ticks are counted exactly and divided once).
% A file whose division is in SMPTE frames counts ticks over frames per
% second times ticks per frame (a frame rate of 29 is 29.97 frames per
% second, drop frame) and no tempo.  In a format-2 file each track is a
% sequence of its own and follows only its own tempo changes.
% @code{mididis -e} prints the same times in its text.
%
% @var{T} is the tempo map, one row per tempo in force, with four columns:
% the tick where it starts, its time in seconds, the tempo in microseconds
% per quarter note, and the track whose changes it belongs to (0 for the
% whole file's map, the track number in a format-2 file).  The first row of
% each map is tick 0 (500000 when the file sets no tempo there).  With an
% SMPTE division @var{T} is empty (0 x 4).
%
% Errors, each ending the call with this message (behind the function's
% name); nothing a file holds ends or crashes the Octave session:
% @itemize
% @item "Exactly one input argument expected.",
% "At most two output arguments expected."
% @item "FILE must be a file name (a character string)."
% @item "FILE must not hold a NUL character."
% @item "FILE is too long: 5000 characters, at most 4095."
% @item "Cannot open 'NAME': REASON" (the system's reason)
% @item "NAME: Is a directory" (the system's words for a folder)
% @item "NAME: not a regular file (a FIFO)", likewise "(a device)"
% @item "NAME: too large for a MIDI file: 1073741825 bytes, at most 1073741824 (1 GiB)"
% @item "NAME: empty file, not a Standard MIDI File",
% "NAME: no MThd header, not a Standard MIDI File" (cut inside its tag)
% @item "NAME: premature EOF (the header announces 2 tracks, the file holds 1)"
% @item "NAME: MESSAGE" with the MIDI reader's message for a damaged or
% non-MIDI file: "expecting MThd" (not a MIDI file), "expecting MTrk",
% "premature EOF" (cut off), "unexpected running status",
% "unexpected byte: 0xf8", "didn't find expected continuation of a sysex",
% "Can't deal with format 3 files"
% @item "NAME: division 0 gives ticks no length"
% @item "Unable to allocate space for output."
% @end itemize
%
% Warnings, of identifier @code{midikit:midi_notes:trailing_data}, each
% with the notes of the announced tracks (behind the function's name):
% @itemize
% @item "NAME: Garbage at end: 68 bytes after the tracks the header
% announces, not read" (the count of bytes after the last announced track)
% @item "NAME: more track chunks than the header announces: expected 1,
% found 2; the others are not read"
% @end itemize
%
% Example: the notes of the first five seconds, and their keys as pitch
% classes counted from C.
% @example
% N = midi_notes ("song.mid");
% first = N(N(:,1) < 5, :);
% classes = mod (first(:,4), 12);
% @end example
% @seealso{audio_chromagram, chroma_picture}
% @end deftypefn

% SPDX-License-Identifier: MIT
% (After the help text: MATLAB shows the first comment block as help.)

%!function name = write_file (bytes)
%!  name = [tempname() ".mid"];
%!  fid = fopen (name, "wb");
%!  fwrite (fid, bytes, "uint8");
%!  fclose (fid);
%!endfunction

%!function b = smf (format, division, varargin)
%!  b = [double("MThd") 0 0 0 6 0 format 0 numel(varargin) ...
%!       bitand(bitshift(division, -8), 255) bitand(division, 255)];
%!  for i = 1:numel (varargin)
%!    t = varargin{i};
%!    b = [b double("MTrk") bitand(bitshift(numel (t), [-24 -16 -8 0]), 255) t];
%!  endfor
%!endfunction

%!test
%! ## Pairing: velocity 0 ends a note; a note-off ends the earliest sounding
%! ## note of its key and channel; a stray note-off is ignored; notes still
%! ## sounding end with their track. 96 ticks are half a second.
%! t = [0 144 60 100, ...        % 0: key 60 on
%!      0 144 60 90, ...         % 0: key 60 again
%!      96 144 60 0, ...         % 96: ends the first (velocity 100)
%!      0 128 61 0, ...          % 96: stray note-off
%!      0 145 62 50, ...         % 96: channel 2, key 62, never ended
%!      96 128 60 0, ...         % 192: ends the second
%!      96 255 47 0];            % 288: end of track
%! f = write_file (smf (0, 96, t));
%! N = midi_notes (f);
%! delete (f);
%! assert (N, [0 0.5 1 60 100 1; 0 1 1 60 90 1; 0.5 1.5 2 62 50 1]);

%!test
%! ## The tempo map of the whole file: a change in track 2 holds for track 1.
%! tempo = [255 81 3 3 208 144];              % 250000 us per quarter
%! t1 = [0 144 60 1, 129 64 128 60 0];          % on at 0, off at 192
%! t2 = [96 tempo];                             % from tick 96
%! f = write_file (smf (1, 96, t1, t2));
%! [N, T] = midi_notes (f);
%! delete (f);
%! assert (N, [0 0.75 1 60 1 1]);
%! assert (T, [0 0 500000 0; 96 0.5 250000 0]);

%!test
%! ## Exact times: a third of a second at 3 ticks per quarter and 1 s per quarter.
%! t = [0 255 81 3 15 66 64, 0 144 60 1, 1 128 60 0];
%! f = write_file (smf (0, 3, t));
%! N = midi_notes (f);
%! delete (f);
%! assert (N(1:2), [0 1/3], eps);
%! ## SMPTE: 25 frames of 40 ticks; 480 ticks are 0.48 s whatever the tempo.
%! f = write_file (smf (0, hex2dec ("e728"), [0 255 81 3 0 0 1, 0 144 60 1, 131 96 128 60 0]));
%! [N, T] = midi_notes (f);
%! delete (f);
%! assert (N(1:2), [0 0.48], eps);
%! assert (size (T), [0 4]);
%! ## Format 2: each track its own tempo.
%! f = write_file (smf (2, 96, [0 255 81 3 15 66 64, 96 144 60 1, 96 128 60 0], [96 144 61 1]));
%! [N, T] = midi_notes (f);
%! delete (f);
%! assert (N, [0.5 0.5 1 61 1 2; 1 2 1 60 1 1]);
%! assert (T, [0 0 1000000 1; 0 0 500000 2]);

%!test
%! ## Damaged and non-MIDI files raise the reader's message; the session goes on.
%! cases = {[double("RIFF") 0 0 0 4], "expecting MThd";
%!          smf(0, 96, [0 144 60])(1:end-1), "premature EOF";
%!          smf(0, 96, [0 60 64]), "unexpected running status";
%!          smf(0, 96, [0 248]), "unexpected byte: 0xf8";
%!          smf(3, 96, [0 192 1]), "Can't deal with format 3 files";
%!          smf(0, 0, [0 192 1]), "division 0 gives ticks no length";
%!          double("MTh"), "no MThd header";
%!          smf(1, 96, [0 192 1])(1:14), "premature EOF (the header announces 1 tracks, the file holds 0)";
%!          [], "empty file"};
%! for i = 1:rows (cases)
%!   f = write_file (cases{i,1});
%!   msg = "";
%!   try
%!     midi_notes (f);
%!   catch err
%!     msg = err.message;
%!   end_try_catch
%!   delete (f);
%!   assert (! isempty (strfind (msg, ["midi_notes: " f ": " cases{i,2}])), msg);
%! endfor
%! assert (size (midi_notes (write_file (smf (0, 96, [0 255 47 0])))), [0 6]);

%!error <Exactly one input argument expected> midi_notes ()
%!error <FILE must be a file name> midi_notes (1)
%!error <Cannot open 'no-such-file.mid'> midi_notes ("no-such-file.mid")
%!error <At most two output arguments expected> [a, b, c] = midi_notes ("x.mid")
%!error <midi_notes: FILE must not hold a NUL character\.> midi_notes (["a.mid" char(0) "junk"])
%!error <midi_notes: FILE is too long: 5000 characters, at most 4095\.> midi_notes (repmat ("a", 1, 5000))
%!error <midi_notes: FILE is too long: 4096 characters, at most 4095\.> midi_notes (repmat ("a", 1, 4096))
%!error <midi_notes: Cannot open 'a{4095}'> midi_notes (repmat ("a", 1, 4095))
%!error <^midi_notes: .+: Is a directory$> midi_notes (tempdir ())

%!test
%! ## Two files joined end to end: the notes of the first, whose header
%! ## announces one track, and a warning of what follows it.
%! first = smf (0, 96, [0 144 60 100, 96 128 60 0, 0 255 47 0]);
%! second = smf (1, 96, [0 255 81 3 15 66 64, 0 144 70 1, 96 128 70 0], [0 144 71 1, 96 128 71 0]);
%! f = write_file ([first second]);
%! warning ("on", "quiet", "local");          % lastwarn only: not shown
%! lastwarn ("", "");
%! unwind_protect
%!   [N, T] = midi_notes (f);
%!   [msg, id] = lastwarn ();
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect
%! assert (N, [0 0.5 1 60 100 1]);
%! assert (T, [0 0 500000 0]);
%! assert (id, "midikit:midi_notes:trailing_data");
%! assert (msg, sprintf (["midi_notes: %s: Garbage at end: %d bytes after the tracks ", ...
%!                        "the header announces, not read"], f, numel (second)));

%!test
%! ## More track chunks than the header announces: only the announced are
%! ## read, the tempo change of the second is not in force.
%! b = smf (1, 96, [0 144 60 100, 96 128 60 0], [0 255 81 3 15 66 64, 0 144 71 1, 96 128 71 0]);
%! b(12) = 1;
%! f = write_file (b);
%! warning ("on", "quiet", "local");
%! lastwarn ("", "");
%! unwind_protect
%!   [N, T] = midi_notes (f);
%!   [msg, id] = lastwarn ();
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect
%! assert (N, [0 0.5 1 60 100 1]);
%! assert (T, [0 0 500000 0]);
%! assert (id, "midikit:midi_notes:trailing_data");
%! assert (msg, ["midi_notes: " f ": more track chunks than the header announces: ", ...
%!               "expected 1, found 2; the others are not read"]);

%!warning <: Garbage at end: 4 bytes after the tracks the header announces, not read$>
%! f = write_file ([smf(0, 96, [0 192 1]) double("junk")]);
%! unwind_protect
%!   assert (size (midi_notes (f)), [0 6]);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

%!test
%! ## Cut inside an announced track: an error, and no warning; cut inside
%! ## a track after them: the notes of the announced ones, with a warning.
%! b = smf (1, 96, [0 144 60 100, 96 128 60 0], [0 144 71 1, 96 128 71 0, 0 255 47 0]);
%! warning ("on", "quiet", "local");
%! for announced = [2 1]
%!   b(12) = announced;
%!   f = write_file (b(1:end-3));
%!   lastwarn ("", "");
%!   msg = "";
%!   try
%!     N = midi_notes (f);
%!   catch err
%!     msg = err.message;
%!   end_try_catch
%!   delete (f);
%!   if (announced == 2)
%!     assert (msg, ["midi_notes: " f ": premature EOF"]);
%!     assert (lastwarn (), "");
%!   else
%!     assert (msg, "");
%!     assert (N, [0 0.5 1 60 100 1]);
%!     assert (lastwarn (), sprintf (["midi_notes: %s: Garbage at end: %d bytes after ", ...
%!                                    "the tracks the header announces, not read"], f, 8 + 9));
%!   endif
%! endfor

%!error id=midikit:midi_notes:trailing_data
%! ## warning ("error", ID) makes such a file an error.
%! warning ("error", "midikit:midi_notes:trailing_data", "local");
%! f = write_file ([smf(0, 96, [0 192 1]) smf(0, 96, [0 192 1])]);
%! unwind_protect
%!   midi_notes (f);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

%!error <^midi_notes: [^ ]+: Garbage at end: 25 bytes after the tracks the header announces, not read$>
%! warning ("error", "midikit:midi_notes:trailing_data", "local");
%! f = write_file ([smf(0, 96, [0 192 1]) smf(0, 96, [0 192 1])]);
%! unwind_protect
%!   midi_notes (f);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

%!test
%! ## "~" is the home folder, as in Octave's own file functions; messages
%! ## name the file as written.
%! d = tempname ();
%! mkdir (d);
%! fid = fopen (fullfile (d, "x.mid"), "wb");
%! fwrite (fid, smf (0, 96, [0 144 60 1, 96 128 60 0]), "uint8");
%! fclose (fid);
%! home = getenv ("HOME");
%! unwind_protect
%!   setenv ("HOME", d);
%!   assert (midi_notes ("~/x.mid"), [0 0.5 1 60 1 1]);
%!   fail ("midi_notes ('~')", "^midi_notes: ~: Is a directory$");
%!   fail ("midi_notes ('~/y.mid')", "^midi_notes: Cannot open '~/y.mid': ");
%! unwind_protect_cleanup
%!   setenv ("HOME", home);
%!   delete (fullfile (d, "x.mid"));
%!   rmdir (d);
%! end_unwind_protect

%!testif ; isunix ()
%! ## "~user": that user's home folder.
%! u = getpwuid (getuid ());
%! if (! isempty (u) && isfolder (u.dir))
%!   fail (sprintf ("midi_notes ('~%s')", u.name), sprintf ("^midi_notes: ~%s: Is a directory$", u.name));
%! endif

%!test
%! ## The name is taken whole: cut at its NUL it would name a MIDI file.
%! d = tempname ();
%! mkdir (d);
%! f = fullfile (d, "a.mid");
%! fid = fopen (f, "wb");
%! fwrite (fid, smf (0, 96, [0 144 60 1, 96 128 60 0]), "uint8");
%! fclose (fid);
%! unwind_protect
%!   assert (rows (midi_notes (f)), 1);
%!   fail ("midi_notes ([f char(0) 'junk'])", "FILE must not hold a NUL character");
%! unwind_protect_cleanup
%!   delete (f);
%!   rmdir (d);
%! end_unwind_protect

%!testif ; isunix ()
%! ## Refused before any byte is read: a device without end, and a file
%! ## over 1 GiB (sparse: dd sets its size and writes nothing).
%! fail ("midi_notes ('/dev/zero')", "^midi_notes: /dev/zero: not a regular file \\(a device\\)$");
%! f = [tempname() ".mid"];
%! assert (system (sprintf ("dd if=/dev/null of='%s' bs=1 seek=1073741825 2>/dev/null", f)), 0);
%! unwind_protect
%!   assert (stat (f).size, 2^30 + 1);
%!   fail ("midi_notes (f)", [": too large for a MIDI file: 1073741825 bytes, ", ...
%!                            "at most 1073741824 \\(1 GiB\\)$"]);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

%!demo
%! ## A C major scale written here, read back with its times.
%! t = [0 255 81 3 7 161 32];                  % 500000 us per quarter
%! for k = [60 62 64 65 67 69 71 72]
%!   t = [t 0 144 k 100 96 128 k 0];
%! endfor
%! t = [t 0 255 47 0];
%! b = [double("MThd") 0 0 0 6 0 0 0 1 0 96 double("MTrk") ...
%!      bitand(bitshift(numel (t), [-24 -16 -8 0]), 255) t];
%! f = [tempname() ".mid"];
%! fid = fopen (f, "wb"); fwrite (fid, b, "uint8"); fclose (fid);
%! [N, T] = midi_notes (f)
%! delete (f);
