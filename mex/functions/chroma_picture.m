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
% times as @code{pitch_track} returns them, add a lower panel with the
% frequency on a logarithmic axis labelled with note names (C4 is MIDI key
% 60, A4 the 440 Hz of key 69).
%
% Options (name, value pairs):
% @table @asis
% @item "notes"
% a note matrix from @code{midi_notes} (onset, offset, channel, key, ...):
% each note is drawn as a line over its pitch class in the chromagram and
% over its pitch in the track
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
% chroma_picture (C, t, f0, tf0, "notes", midi_notes ("song.mid"), "file", "song.png");
% @end example
% @seealso{audio_chromagram, pitch_track, midi_notes}
% @end deftypefn

% SPDX-License-Identifier: MIT
function h = chroma_picture (C, t, varargin)
  if (nargin < 2)
    print_usage ();
  endif
  f0 = [];
  tf0 = [];
  if (numel (varargin) >= 2 && isnumeric (varargin{1}))
    [f0, tf0] = deal (varargin{1:2});
    varargin(1:2) = [];
  endif
  o = options_of ("chroma_picture", struct ("notes", [], "shift", 0, "start", "A", "title", "Chromagram",
                  "file", ""), varargin);
  if (rows (C) != 12 || columns (C) != numel (t))
    error ("chroma_picture: C must be 12 x F with one time in T per column");
  endif
  if (numel (f0) != numel (tf0))
    error ("chroma_picture: F0 and TF0 must have one element each per frame");
  endif
  if (strcmpi (o.start, "A"))
    C = C([4:12, 1:3], :);            % rows from C
  endif
  names = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  Cn = C ./ max (max (C, [], 1), eps);
  N = o.notes;
  if (! isempty (N))
    N(:,1:2) += o.shift;
  endif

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
