% -*- texinfo -*-
% @deftypefn  {} {@var{h} =} chroma_picture (@var{C}, @var{t})
% @deftypefnx {} {@var{h} =} chroma_picture (@var{C}, @var{t}, @var{f0}, @var{tf0})
% @deftypefnx {} {@var{h} =} chroma_picture (@dots{}, @var{name}, @var{value}, @dots{})
% Picture of a chromagram and a pitch track, with the notes of a MIDI file drawn over them.
%
% @var{C} (12 x F) is a chromagram and @var{t} (1 x F) its frame times in
% seconds, as @code{audio_chromagram} returns them; the upper panel shows
% each frame scaled to its largest class, darker for more weight, with the
% pitch classes named on the axis from C at the bottom to B at the top.
% @var{f0} and @var{tf0}, a pitch track in Hz (NaN: unvoiced) and its frame
% times as @code{pitch_track} returns them, always the two together, add a
% lower panel with the frequency on a logarithmic axis labelled with note
% names (C4 is MIDI key 60, A4 the 440 Hz of key 69); a track with nothing
% voiced (silence) leaves the panel empty but for the notes.
%
% Options (name, value pairs):
% @table @asis
% @item "notes"
% a note matrix from @code{midi_notes} (onset, offset, channel, key, ...):
% each note is drawn as a line over its pitch class in the chromagram and
% over its pitch in the track; notes of channel 10, drums, whose keys name
% instruments and not pitches, are left out
% @item "drums"
% true to draw the notes of channel 10 as well (default false)
% @item "shift"
% seconds added to the notes' times before they are drawn (default 0), to
% line them up with the audio, for instance @code{-N(1,1)} for a rendering
% that starts at the first onset
% @item "start"
% "A" (default) when row 1 of @var{C} is A, as @code{chroma_kernel} and
% @code{audio_chromagram} give it, "C" when it is C
% @item "title"
% text above the chromagram
% @item "file"
% a PNG file to write the picture to; the figure is then not shown
% @end table
%
% @var{h} is the figure's handle.
%
% Example:
% @example
% [C, offset, t] = audio_chromagram (x, SR);
% [f0, tf0] = pitch_track (x, SR);
% N = midi_notes ("song.mid");    % drums (channel 10) are not drawn
% chroma_picture (C, t, f0, tf0, "notes", N, "file", "song.png");
% @end example
% @seealso{audio_chromagram, pitch_track, midi_notes}
% @end deftypefn

% SPDX-License-Identifier: MIT
function h = chroma_picture (C, t, varargin)
  if (nargin < 2)
    print_usage ();
  endif
  me = "chroma_picture";
  if (! (isnumeric (C) && isreal (C) && ismatrix (C) && rows (C) == 12))
    error ("%s: C must be 12 x F with one time in T per column (it is %s)", me, shown (C));
  endif
  if (! (isnumeric (t) && isreal (t)) || numel (t) != columns (C))
    error ("%s: C must be 12 x F with one time in T per column (C has %d columns, T %d elements)",
           me, columns (C), numel (t));
  endif
  f0 = [];
  tf0 = [];
  if (numel (varargin) >= 1 && ! ischar (varargin{1}))
    if (numel (varargin) < 2 || ischar (varargin{2}))
      error ("%s: F0 needs its frame times: chroma_picture (C, t, f0, tf0, ...), as pitch_track gives [f0, tf0]",
             me);
    endif
    [f0, tf0] = deal (varargin{1:2});
    varargin(1:2) = [];
    if (! (isnumeric (f0) && isreal (f0) && isnumeric (tf0) && isreal (tf0)))
      error ("%s: F0 and TF0 must be real vectors, the pitch track in Hz and its frame times", me);
    endif
  endif
  o = options_of (me, struct ("notes", [], "shift", 0, "start", "A", "title", "Chromagram",
                  "file", "", "drums", false), varargin);
  if (numel (f0) != numel (tf0))
    error ("%s: F0 and TF0 must have one element each per frame (F0 has %d, TF0 %d)",
           me, numel (f0), numel (tf0));
  endif
  N = o.notes;
  if (isempty (N))
    N = zeros (0, 6);
  elseif (! (isnumeric (N) && isreal (N) && ismatrix (N) && columns (N) >= 4))
    error ("%s: \"notes\" must be a note matrix as midi_notes gives it, one row per note: onset, offset, channel, key, ... (it is %s)",
           me, shown (N));
  endif
  if (! (isnumeric (o.shift) && isreal (o.shift) && isscalar (o.shift) && isfinite (o.shift)))
    error ("%s: \"shift\" must be one finite number of seconds (it is %s)", me, shown (o.shift));
  endif
  if (! ((islogical (o.drums) || isnumeric (o.drums)) && isscalar (o.drums) && any (o.drums == [0 1])))
    error ("%s: \"drums\" must be true or false (it is %s)", me, shown (o.drums));
  endif
  if (! ischar (o.title))
    error ("%s: \"title\" must be a text (it is %s)", me, shown (o.title));
  endif
  if (! ischar (o.file))
    error ("%s: \"file\" must be the name of a PNG file (it is %s)", me, shown (o.file));
  endif
  if (! o.drums)
    N = N(N(:,3) != 10, :);             % channel 10 is drums: its keys are no pitches
  endif
  if (strcmpi (o.start, "A"))
    C = C([4:12, 1:3], :);            % rows from C
  endif
  names = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  Cn = C ./ max (max (C, [], 1), eps);
  N(:,1:2) += o.shift;

  if (! isempty (o.file))
    h = figure ("visible", "off", "position", [0 0 1000 (350 + 350 * ! isempty (f0))]);
  else
    h = figure ();
  endif
  panels = 1 + ! isempty (f0);
  subplot (panels, 1, 1);
  imagesc (t, 0:11, Cn);
  axis xy;
  colormap (flipud (gray ()));
  hold on;
  for i = 1:rows (N)
    plot (N(i,1:2), mod (N(i,4), 12) * [1 1], "r-", "linewidth", 2);
  endfor
  hold off;
  set (gca, "ytick", 0:11, "yticklabel", names);
  xlabel ("Time (s)");
  ylabel ("Pitch class");
  title (o.title, "interpreter", "none");

  if (panels == 2)
    subplot (2, 1, 2);
    voiced = ! isnan (f0);
    semilogy (tf0(voiced), f0(voiced), "k.", "markersize", 4);
    hold on;
    for i = 1:rows (N)
      semilogy (N(i,1:2), 440 * 2 ^ ((N(i,4) - 69) / 12) * [1 1], "r-", "linewidth", 1);
    endfor
    hold off;
    keys = 69 + 12 * log2 ([f0(voiced)(:); 440 * 2 .^ ((N(:,4) - 69) / 12)] / 440);
    if (isempty (keys))
      keys = [57; 81];
    endif
    lo = floor (min (keys)) - 1;
    hi = ceil (max (keys)) + 1;
    ticks = lo:hi;
    ticks = ticks(ismember (mod (ticks, 12), [0 2 4 5 7 9 11]));
    if (numel (ticks) > 16)
      ticks = ticks(ismember (mod (ticks, 12), [0 4 7]));
    endif
    labels = arrayfun (@(k) sprintf ("%s%d", names{mod (k, 12) + 1}, floor (k / 12) - 1), ticks,
                       "uniformoutput", false);
    set (gca, "ytick", 440 * 2 .^ ((ticks - 69) / 12), "yticklabel", labels, "ygrid", "on");
    span = [min([t(:); tf0(:)]), max([t(:); tf0(:)])];
    if (isempty (span) || span(1) >= span(2))
      span = [0 1];
    endif
    axis ([span, 440 * 2 .^ (([lo hi] - 69) / 12)]);
    xlabel ("Time (s)");
    ylabel ("Pitch");
    title ("Pitch track");
  endif
  if (! isempty (o.file))
    print (h, o.file, "-dpng", "-r90");
    close (h);
  endif
endfunction

%!test
%! SR = 8000; n = (0:SR-1)';
%! x = sin (2*pi*440*n/SR) + 0.3 * sin (2*pi*880*n/SR);
%! [C, ~, t] = audio_chromagram (x, SR, "window", 1024, "hop", 512);
%! [f0, tf0] = pitch_track (x, SR, "window", 1024, "hop", 512);
%! file = [tempname() ".png"];
%! warning ("off", "Octave:gnuplot-graphics");
%! graphics_toolkit ("gnuplot");
%! chroma_picture (C, t, f0, tf0, "notes", [0 1 1 69 100 1], "file", file);
%! assert (exist (file, "file"));
%! info = imfinfo (file);
%! assert (info.Width > 500);
%! unlink (file);
%! chroma_picture (C, t, "file", file, "start", "A");
%! assert (exist (file, "file"));
%! unlink (file);

%!test
%! ## Nothing voiced (a track of silence), without notes or with them.
%! SR = 8000;
%! [C, ~, t] = audio_chromagram (zeros (SR, 1), SR, "window", 1024, "hop", 512);
%! [f0, tf0] = pitch_track (zeros (SR, 1), SR, "window", 1024, "hop", 512);
%! assert (all (isnan (f0)));
%! file = [tempname() ".png"];
%! warning ("off", "Octave:gnuplot-graphics");
%! graphics_toolkit ("gnuplot");
%! unwind_protect
%!   chroma_picture (C, t, f0, tf0, "file", file);
%!   assert (exist (file, "file"));
%!   unlink (file);
%!   chroma_picture (C, t, f0, tf0, "notes", [0 0.5 1 60 100 1], "file", file);
%!   assert (exist (file, "file"));
%! unwind_protect_cleanup
%!   if (exist (file, "file"))
%!     unlink (file);
%!   endif
%! end_unwind_protect

%!test
%! ## Drum notes (channel 10) are not drawn as pitch lines unless asked.
%! N = [0 1 1 60 100 1; 0 0.5 10 36 100 2; 0.5 1 10 42 100 2];
%! red = @(h) numel (findobj (h, "type", "line", "color", [1 0 0]));
%! warning ("off", "Octave:gnuplot-graphics");
%! graphics_toolkit ("gnuplot");
%! visible = get (0, "defaultfigurevisible");
%! set (0, "defaultfigurevisible", "off");
%! unwind_protect
%!   h = chroma_picture (ones (12, 3), [0.2 0.5 0.8], [440 NaN 440], [0.2 0.5 0.8], "notes", N);
%!   assert (red (h), 2);             # the piano note, in each panel
%!   close (h);
%!   h = chroma_picture (ones (12, 3), [0.2 0.5 0.8], "notes", N, "drums", true);
%!   assert (red (h), 3);
%!   close (h);
%! unwind_protect_cleanup
%!   set (0, "defaultfigurevisible", visible);
%! end_unwind_protect

%!error <chroma_picture: F0 needs its frame times: chroma_picture \(C, t, f0, tf0, ...\)> chroma_picture (zeros (12, 3), 1:3, [440 440 440])
%!error <chroma_picture: F0 needs its frame times> chroma_picture (zeros (12, 3), 1:3, [440 440 440], "title", "x")
%!error <chroma_picture: F0 and TF0 must have one element each per frame \(F0 has 3, TF0 2\)> chroma_picture (zeros (12, 3), 1:3, [440 440 440], 1:2)
%!error <chroma_picture: "notes" must be a note matrix as midi_notes gives it> chroma_picture (zeros (12, 3), 1:3, "notes", [0 1 60])
%!error <chroma_picture: "drums" must be true or false> chroma_picture (zeros (12, 3), 1:3, "drums", "yes")
%!error <chroma_picture: C must be 12 x F with one time in T per column \(C has 3 columns, T 2 elements\)> chroma_picture (zeros (12, 3), 1:2)
%!error <C must be 12 x F> chroma_picture (zeros (11, 3), 1:3)
%!error <unknown option 'colour'> chroma_picture (zeros (12, 3), 1:3, "colour", 1)

%!demo
%! ## A rising scale, its chromagram and pitch track, with the notes drawn over.
%! SR = 22050; keys = [60 62 64 65 67 69 71 72]; x = [];
%! for k = keys
%!   n = (0:SR/2-1)'; f = 440 * 2 ^ ((k - 69) / 12);
%!   x = [x; (sin (2*pi*f*n/SR) + 0.4 * sin (4*pi*f*n/SR)) .* exp (-3 * n / SR)];
%! endfor
%! N = [(0:7)' * 0.5, (1:8)' * 0.5, ones(8, 1), keys', 100 * ones(8, 1), ones(8, 1)];
%! [C, offset, t] = audio_chromagram (x, SR);
%! [f0, tf0] = pitch_track (x, SR);
%! if (isempty (getenv ("DISPLAY")))      % no screen: into a file
%!   file = fullfile (tempdir (), "chroma_picture_demo.png");
%!   chroma_picture (C, t, f0, tf0, "notes", N, "title", "A C major scale", "file", file);
%!   printf ("wrote %s\n", file);
%! else
%!   chroma_picture (C, t, f0, tf0, "notes", N, "title", "A C major scale");
%! endif
