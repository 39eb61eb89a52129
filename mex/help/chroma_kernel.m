% -*- texinfo -*-
% @deftypefn  {} {@var{C} =} chroma_kernel (@var{I}, @var{S}, @var{B})
% @deftypefnx {} {[@var{C}, @var{offset}] =} chroma_kernel (@var{I}, @var{S}, @var{B})
% @deftypefnx {} {[@var{C}, @var{offset}] =} chroma_kernel (@var{I}, @var{S}, @var{B}, @var{offset})
% Chromagram of an instantaneous-frequency spectrogram, and tuning offset.
%
% For every frame (column) the weight of each bin that carries a frequency
% estimate is added to the row of the pitch class the estimate falls into.
% Before that, one tuning offset for the whole call is estimated (the most
% frequent deviation of the estimates from the grid of classes, to a
% hundredth of a class) or taken from the caller, and every estimate is
% corrected by it.
%
% Arguments:
% @table @var
% @item I
% M x N real double matrix (two dimensions) of frequencies in Hz, bins in
% rows and frames in columns, as @code{instfreq_kernel} returns it.  @code{I = 0} means "no
% estimate": such an entry takes part in nothing.  Negative, infinite and NaN
% entries are ignored the same way.  A complex @var{I} is refused (the
% complex spectrum passed in its place, say).
% @item S
% M x N real double matrix of weights, the same shape as @var{I}; each
% value is added as it is.  Pass @code{abs (S)} (or @code{abs (S) .^ 2} for
% energy): the complex spectrum itself is refused.
% @item B
% Number of classes per octave (12 for semitones), a whole number of at
% least 1.
% @item offset
% Tuning offset in classes (semitones when @var{B} is 12), a finite number.
% When given and not empty, its first element is used and nothing is
% estimated; an empty matrix asks for the estimate.
% @end table
%
% Results:
% @table @var
% @item C
% @var{B} x N real: @code{C(r, f)} is the sum of the weights of frame
% @var{f} whose corrected estimate falls into class r - 1.  Row 1 (class 0)
% is the class centred on 27.5 Hz and its octaves (55, 110, 220, 440 Hz...),
% that is A, and row r the class r - 1 steps above it: with @var{B} = 12 the
% rows are A, A#, B, C, C#, D, D#, E, F, F#, G, G#.  An offset moves every
% class centre up by that many classes: class c is centred on
% @code{27.5 * 2 ^ ((c + offset) / B)} Hz and its octaves.  Estimates at or
% below about 27.5 Hz fold into the rows like any other, so every weight
% with a usable estimate stays in its own frame's column.  The columns are
% plain sums, not normalised.
% @item offset
% The offset used, in classes: the one given, or the estimate, from -0.5 to
% 0.5 in steps of 0.01.  Positive means the music is sharp of A = 440 Hz
% (0.1 with @var{B} = 12 is 10 cents sharp).  When no entry of @var{I} has an
% estimate, or @var{I} is empty, the estimate is -0.5.
% @end table
%
% The estimate counts every entry that has an estimate once, whatever its
% weight.  In real audio nearly every bin has one, and most of them are
% noise and leakage far from any note: used raw, the estimate of in-tune
% music reads about -0.1, that of digital silence -0.5, and that of faint
% noise anything from -0.5 to 0.5.  Masking is left to the caller.  The
% recipe that works on recordings with quiet and loud passages: keep a bin
% when its magnitude is at least 1/100 of the strongest bin of its own frame
% and above 1e-4 (-80 dB of full scale), and its frequency lies between
% 50 Hz and 5 kHz; set @var{I} to 0 everywhere else.
% @example
% A = abs (S);
% keep = A >= 0.01 * max (A, [], 1) & A > 1e-4 & I > 50 & I < 5000;
% [C, offset] = chroma_kernel (I .* keep, A, 12);
% @end example
% Measured on rendered piano chords (loud, then 17 and 33 dB quieter, in
% tune and detuned by +0.25, -0.3 and +0.4 semitone), the offset reads the
% detuning to 0.01 in every passage, and the three strongest classes of
% every chord are its notes.  A threshold relative to the loudest bin of the
% whole piece (@code{max (A(:))}) fails there: it empties 77 to 80 % of the
% frames of the passage 33 dB down, misreads up to half of its chords, and
% that passage's offset drifts by up to 0.07.  The weights of the masked
% bins drop out of @var{C} too.
%
% Interface revisions: the 32-bit Linux build of this module is an earlier
% revision that takes exactly three arguments, returns exactly one result,
% always estimates the offset, and takes it as the centre of the fullest of
% 100 histogram cells (-0.495 to 0.495).  Every other build is the current
% one described above.
%
% Errors, each ending the call with this message:
% @itemize
% @item "Wrong number of inputs."
% @item "One or two outputs required." ("Exactly one output required." in
% the earlier revision)
% @item "I must be a full double matrix.", "S must be a full double matrix."
% (also for arrays of more than two dimensions)
% @item "I must be real frequencies in Hz.", "S must be real weights: pass abs
% (S)."
% @item "B must be a non-empty double value.", "B must be a whole number of
% at least 1."
% @item "offset must be a full double matrix.", "offset must be a finite
% number."
% @item "Sizes of argument one and two do not match."
% @item "I and S must have fewer than 2^31 elements.", "The chromagram must
% have fewer than 2^31 elements."
% @item "Unable to allocate space for output matrix."
% @end itemize
%
% Memory: besides its arguments a call needs @var{C} (8 * B * N bytes) and
% work memory that does not grow with @var{I}: at most 160 kB with B = 12,
% never more than 1.1 MB.  The MEX build also copies @var{C} once as the
% call returns (16 * B * N bytes).  Measured on a 1025 x 5160 spectrogram
% with B = 12 (where @var{C} is a hundredth of one real M x N matrix), a
% call peaks 0.00 times such a matrix above what Octave held before it, in
% the Octave-native build (what @code{cmake --install} and
% @code{pkg install} give) and in the MEX build alike.
%
% Example: the tuning offset and chromagram of one second of A4, masked as
% above.
% @example
% SR = 22050;
% x = sin (2*pi*440*(0:SR-1)/SR);
% [I, S] = instfreq_kernel (x, 2048, 2048, 256, SR, 1025);
% A = abs (S);
% keep = A >= 0.01 * max (A, [], 1) & A > 1e-4 & I > 50 & I < 5000;
% [C, offset] = chroma_kernel (I .* keep, A, 12);
% [~, r] = max (sum (C, 2))       % r = 1: the class of A
% offset                          % 0
% @end example
% @seealso{instfreq_kernel, pitchtrack_kernel}
% @end deftypefn

% SPDX-License-Identifier: MIT
% (After the help text: MATLAB shows the first comment block as help.)

%!shared cur
%! ## The current revision returns the offset; the earlier one refuses two results.
%! cur = true;
%! try
%!   [~, ~] = chroma_kernel (440, 1, 12);
%! catch
%!   cur = false;
%! end_try_catch

%!test
%! ## 440 Hz and 1000 Hz: classes 0 (A) and 2 (B); the estimated offset is 0.
%! Cw = zeros (12, 1); Cw(1) = 1; Cw(3) = 2;
%! assert (chroma_kernel ([440; 1000], [1; 2], 12), Cw);
%! if (cur)
%!   [C, off] = chroma_kernel ([440; 1000], [1; 2], 12);
%!   assert (off, 0);
%!   [C, off] = chroma_kernel ([440; 1000], [1; 2], 12, 0.25);
%!   assert (C, Cw);
%!   assert (off, 0.25);
%!   [C, off] = chroma_kernel ([440; 1000], [1; 2], 12, []);   # empty: estimated
%!   assert (off, 0);
%! endif

%!test
%! ## A quarter of a semitone sharp: the estimate finds it, the classes stay.
%! I = [440; 880; 659.26] * 2 ^ (0.25 / 12);
%! Cw = zeros (12, 1); Cw(1) = 2; Cw(8) = 1;
%! assert (chroma_kernel (I, [1; 1; 1], 12), Cw);
%! if (cur)
%!   [~, off] = chroma_kernel (I, [1; 1; 1], 12);
%!   assert (off, 0.25, 1e-12);
%! endif

%!test
%! ## Only entries with an estimate count; each frame keeps its own column.
%! I = [440 0; 0 880; -5 NaN];
%! C = chroma_kernel (I, [1 2; 4 8; 16 32], 12);
%! assert (C(:,1), [1; zeros(11, 1)]);
%! assert (C(:,2), [8; zeros(11, 1)]);
%! if (cur)
%!   [~, off] = chroma_kernel (zeros (3), ones (3), 12);
%!   assert (off, -0.5);
%! endif

%!test
%! ## No frames, or no bins: an all-zero C and the offset of no estimate (or
%! ## the one given).
%! assert (chroma_kernel (zeros (0, 5), zeros (0, 5), 12), zeros (12, 5));
%! if (cur)
%!   [C, off] = chroma_kernel (zeros (0, 5), zeros (0, 5), 12);
%!   assert ({C, off}, {zeros(12, 5), -0.5});
%!   [C, off] = chroma_kernel ([], [], 24, 0.3);
%!   assert ({C, off}, {zeros(24, 0), 0.3});
%! endif

%!test
%! ## The mask of the help on a quiet and a loud tone: each frame is masked
%! ## against its own strongest bin, so the quiet one 40 dB down keeps its
%! ## partial and the offset reads the tuning of both.
%! SR = 22050; t = (0:SR-1)' / SR;
%! x = [sin(2*pi*440*2^(0.2/12)*t); 0.01 * sin(2*pi*523.25*2^(0.2/12)*t)];
%! [I, S] = instfreq_kernel (x, 2048, 2048, 512, SR, 1025);
%! A = abs (S);
%! keep = A >= 0.01 * max (A, [], 1) & A > 1e-4 & I > 50 & I < 5000;
%! quiet = 48:columns (A);                      # frames of the second tone only
%! assert (all (any (keep(:,quiet))));
%! C = chroma_kernel (I .* keep, A, 12);
%! [~, r] = max (C(:,quiet));
%! assert (all (r == 4));                       # C5: class 3 above A
%! if (cur)
%!   [~, off] = chroma_kernel (I(:,quiet) .* keep(:,quiet), A(:,quiet), 12);
%!   assert (off, 0.2, 0.015);
%! endif

%!error <Wrong number of inputs> chroma_kernel (440, 1)
%!error <One or two outputs required|Exactly one output required> chroma_kernel (440, 1, 12)
%!error <Sizes of argument one and two do not match> C = chroma_kernel (ones (4, 6), ones (6, 4), 12)
%!error <I must be a full double matrix> C = chroma_kernel (single (440), 1, 12)
%!error <S must be real weights: pass abs \(S\)\.> C = chroma_kernel ([440; 1000], [1+5i; 2], 12)
%!error <I must be real frequencies in Hz\.> C = chroma_kernel ([440+5i; 1000], [1; 2], 12)
%!error <I must be real frequencies in Hz\.> C = chroma_kernel (complex (440, 0), 1, 12)
%!error <B must be a whole number of at least 1\.> C = chroma_kernel (440, 1, 0.5)
%!error <B must be a whole number of at least 1\.> C = chroma_kernel (440, 1, 12.7)
%!error <B must be a whole number of at least 1\.> C = chroma_kernel (440, 1, -12)
%!error <B must be a whole number of at least 1\.> C = chroma_kernel (440, 1, NaN)
%!error <I must be a full double matrix\.> C = chroma_kernel (440 * ones (2, 2, 2), ones (2, 2, 2), 12)
%!error <S must be a full double matrix\.> C = chroma_kernel (440 * ones (2, 4), ones (2, 2, 2), 12)
%!test
%! if (cur)
%!   fail ("[C, o] = chroma_kernel (440, 1, 12, NaN)", "offset must be a finite number\\.");
%!   fail ("[C, o] = chroma_kernel (440, 1, 12, Inf)", "offset must be a finite number\\.");
%!   fail ("[C, o] = chroma_kernel (440, 1, 12, -Inf)", "offset must be a finite number\\.");
%! endif

%!demo
%! ## Three chords of five-harmonic tones, 15 cents sharp: the masked
%! ## estimate reads the tuning and the chromagram the chord notes.
%! SR = 22050;
%! t = (0:SR-1)' / SR;
%! x = [];
%! for chord = [60 64 67; 65 69 72; 67 71 74]'    # C, F and G major
%!   y = zeros (size (t));
%!   for k = chord'
%!     f0 = 440 * 2 ^ ((k - 69 + 0.15) / 12);
%!     for h = 1:5
%!       y += sin (2*pi*h*f0*t) / h;
%!     endfor
%!   endfor
%!   x = [x; y];
%! endfor
%! [I, S] = instfreq_kernel (x, 2048, 2048, 441, SR, 1025);   # 50 frames a second
%! A = abs (S);
%! keep = A >= 0.01 * max (A, [], 1) & A > 1e-4 & I > 50 & I < 5000;
%! names = strsplit ("A A# B C C# D D# E F F# G G#");
%! try
%!   [C, offset] = chroma_kernel (I .* keep, A, 12);
%!   printf ("tuning offset %+.2f semitone (the tones are 0.15 sharp)\n", offset);
%! catch
%!   C = chroma_kernel (I .* keep, A, 12);      # the earlier revision
%! end_try_catch
%! for s = 1:3
%!   frames = (s - 1) * 50 + (5:40);          # well inside second s
%!   [~, order] = sort (sum (C(:,frames), 2), "descend");
%!   printf ("second %d: strongest classes %s\n", s, strjoin (names(order(1:3)), " "));
%! endfor
