% -*- texinfo -*-
% @deftypefn {} {@var{keep} =} chroma_mask (@var{I}, @var{A})
% Mask of the spectrogram bins that carry the partials of notes, for a chromagram.
%
% @var{I} (K x F, Hz) and @var{A} (K x F, magnitudes @code{abs (S)}) are an
% instantaneous-frequency spectrogram.  @var{keep} (K x F, logical) is true
% for a bin whose magnitude is at least 1/100 (-40 dB) of the strongest bin
% of its own frame and above an absolute floor for silence (1e-4, -80 dB
% below a full-scale sinusoid), and whose frequency lies between 50 Hz and
% 5 kHz.  @code{I .* keep} is what @code{audio_chromagram} gives
% @code{chroma_kernel}: without the mask, the leakage and noise bins that
% nearly every bin of real audio is pull the tuning estimate away.
%
% The functions over the kernels take the mask from here; @code{chroma_demo},
% which runs with the compiled modules alone, and the README write the same
% line out.
% @seealso{audio_chromagram, chroma_kernel}
% @end deftypefn

% SPDX-License-Identifier: MIT
function keep = chroma_mask (I, A)
  RELATIVE = 0.01;        % of the strongest bin of the frame
  FLOOR = 1e-4;           % silence
  BAND = [50 5000];       % Hz
  keep = A >= RELATIVE * max (A, [], 1) & A > FLOOR & I > BAND(1) & I < BAND(2);
endfunction

%!test
%! I = [100 40; 200 300; 6000 400];
%! A = [1 1; 0.005 0.02; 1 0.00005];
%! assert (chroma_mask (I, A), logical ([1 0; 0 1; 0 0]));
%! assert (chroma_mask (zeros (3, 2), zeros (3, 2)), false (3, 2));

%!demo
%! ## How many bins of a tone in noise the mask keeps.
%! SR = 8000; x = sin (2*pi*440*(0:7999)'/SR) + 1e-3 * randn (8000, 1);
%! [I, S] = instfreq_spectrogram (x, 1024, 512, SR);
%! keep = chroma_mask (I, abs (S));
%! printf ("%d of %d bins kept\n", nnz (keep), numel (keep));
