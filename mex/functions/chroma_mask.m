% -*- texinfo -*-
% @deftypefn {} {@var{keep} =} chroma_mask (@var{I}, @var{A})
% Mask of the spectrogram bins that carry the partials of notes, for a chromagram.
%
% @var{I} (K x F, Hz) and @var{A} (K x F, magnitudes @code{abs (S)}) are an
% instantaneous-frequency spectrogram, in this order: @var{I} the
% frequencies as @code{instfreq_kernel} gives them (0 for no estimate;
% estimates far from any partial may be negative or above @code{SR / 2}),
% @var{A} real magnitudes, never negative, of the same size.  @var{keep}
% (K x F, logical) is true for a bin whose magnitude is at least 1/100
% (-40 dB) of the strongest bin of its own frame and above an absolute
% floor for silence (1e-4, -80 dB below a full-scale sinusoid), and whose
% frequency lies between 50 Hz and 5 kHz.  @code{I .* keep} is what
% @code{audio_chromagram} gives @code{chroma_kernel}: without the mask, the
% leakage and noise bins that nearly every bin of real audio is pull the
% tuning estimate away.
%
% Arguments swapped, @code{chroma_mask (A, I)}, would keep nothing; such a
% call is refused when it shows: when @var{A} holds a negative value (the
% frequency estimates of real audio nearly always include some), or when
% no value of @var{I} reaches 50 Hz while @var{A} holds values of 50 and
% more: frequencies, not magnitudes, which stay below 2 for samples within
% -1 to 1.  A
% call in the right order is never refused for its values: magnitudes are
% never negative, and an @var{I} wholly below 50 Hz keeps nothing anyway.
% A complex @var{A} (the spectrum itself) is refused too: pass @code{abs (S)}.
%
% The functions over the kernels take the mask from here; @code{chroma_demo},
% which runs with the compiled modules alone, and the README write the same
% line out.
% @seealso{audio_chromagram, chroma_kernel}
% @end deftypefn

% SPDX-License-Identifier: MIT
function keep = chroma_mask (I, A)
  if (nargin != 2)
    print_usage ();
  endif
  if (! (isnumeric (I) && isnumeric (A)) || ndims (I) > 2 || ndims (A) > 2)
    error ("chroma_mask: I and A must be numeric matrices, bins in rows and frames in columns");
  endif
  if (! isequal (size (I), size (A)))
    error ("chroma_mask: I and A must have the same size: I is %dx%d, A is %dx%d",
           rows (I), columns (I), rows (A), columns (A));
  endif
  if (! isreal (A))
    error ("chroma_mask: A must be real magnitudes: pass abs (S)");
  endif
  if (! isreal (I))
    error ("chroma_mask: I must be real frequencies in Hz");
  endif
  if (! isempty (A))
    if (min (A(:)) < 0)
      error ("chroma_mask: A holds negative values, which magnitudes never are: are I and A swapped? The call is chroma_mask (I, A), frequencies first");
    endif
    if (max (I(:)) < 50 && max (A(:)) >= 50)
      error ("chroma_mask: I holds no frequency of 50 Hz or more and A values of 50 and more: are I and A swapped? The call is chroma_mask (I, A), frequencies first");
    endif
  endif
  keep = mask_rule (I, A);
endfunction

%!test
%! I = [100 40; 200 300; 6000 400];
%! A = [1 1; 0.005 0.02; 1 0.00005];
%! assert (chroma_mask (I, A), logical ([1 0; 0 1; 0 0]));
%! assert (chroma_mask (zeros (3, 2), zeros (3, 2)), false (3, 2));

%!test
%! ## Arguments swapped are refused, whether the frequency estimates hold a
%! ## negative value (as those of real audio nearly always do) or not; the
%! ## call in its order on the same spectrogram is not.
%! randn ("state", 2);
%! SR = 8000; x = sin (2*pi*440*(0:7999)'/SR) + 1e-3 * randn (8000, 1);
%! [I, S] = instfreq_spectrogram (x, 1024, 512, SR);
%! A = abs (S);
%! assert (any (I(:) < 0));
%! assert (nnz (chroma_mask (I, A)) > 0);
%! fail ("chroma_mask (A, I)", "chroma_mask: A holds negative values.*swapped");
%! I = [0 0; 440 445; 880 870];
%! A = [0.01 0; 1 0.9; 0.3 0.2];
%! assert (chroma_mask (I, A), logical ([0 0; 1 1; 1 1]));
%! fail ("chroma_mask (A, I)", "chroma_mask: I holds no frequency of 50 Hz or more and A values of 50 and more.*swapped");
%! ## Magnitudes above 50 (samples not scaled to -1..1) in the right order.
%! assert (chroma_mask (I, 1e4 * A), logical ([0 0; 1 1; 1 1]));

%!error <chroma_mask: I and A must have the same size: I is 3x3, A is 4x4> chroma_mask (ones (3), ones (4))
%!error <chroma_mask: A must be real magnitudes: pass abs \(S\)> chroma_mask (ones (3), complex (ones (3), 1))
%!error <chroma_mask: I and A must be numeric matrices> chroma_mask ("abc", ones (1, 3))

%!demo
%! ## How many bins of a tone in noise the mask keeps.
%! randn ("state", 2);
%! SR = 8000; x = sin (2*pi*440*(0:7999)'/SR) + 1e-3 * randn (8000, 1);
%! [I, S] = instfreq_spectrogram (x, 1024, 512, SR);
%! keep = chroma_mask (I, abs (S));
%! printf ("%d of %d bins kept\n", nnz (keep), numel (keep));
