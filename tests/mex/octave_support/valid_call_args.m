% SPDX-License-Identifier: MIT
% args = valid_call_args (name, earlier)  A well-formed argument list for
% the module name with random small sizes, and for the spectral modules
% awkward values (NaN, Inf, negative and tiny frequencies, B below 1, huge
% offsets); earlier is true when chroma_kernel is of the earlier revision
% (no offset argument). Shared by the random-call tests.
function args = valid_call_args (name, earlier)
  switch name
    case 'instfreq_kernel'
      Nf = randi (16);
      args = {randn(1, randi ([0 80])), Nf, randi(20), randi(5), 8000, randi([0 Nf])};
    case 'boxoverlap_kernel'
      nA = randi ([0 5]); nB = randi ([0 5]);
      l = rand (1, nA); d = rand (1, nA); lb = rand (nB, 1); db = rand (nB, 1);
      args = {l, l + rand(1, nA), d + rand(1, nA), d, lb, lb + rand(nB, 1), db + rand(nB, 1), db, 0};
    case 'unitsum_kernel'
      args = {random_arg(40)};
    case 'rowscale_kernel'
      m = randi ([0 6]);
      args = {randn(m, randi ([0 6])), randn(1, max (0, m + randi ([-1 2])))};
    case {'pitchtrack_kernel', 'chroma_kernel'}
      M = randi ([0 12]); N = randi ([0 8]);
      I = some_freqs (M, N);
      S = randn (M, N);
      if rand () < 0.5
        S = complex (S, randn (M, N));
      end
      if strcmp (name, 'pitchtrack_kernel')
        f = sort (500 * rand (1, 4));
        if rand () < 0.2
          f(randi (4)) = NaN;
        end
        args = {I, S, 10 * rand(), f(1), f(2), f(3), f(4)};
      else
        Bs = [12 12 24 1 0.5 0 -3 12.7 NaN 100];
        args = {I, abs(S), Bs(randi (numel (Bs)))};
        if rand () < 0.5 && ! earlier
          offs = {[], 0.25, -0.5, 0.75, 3.5, -1e6, 1e300, NaN, Inf, [0.1 0.2], 1 + 2i};
          args{end + 1} = offs{randi (numel (offs))};
        end
      end
  end
end

% Frequencies of an I matrix, some 0 and some odd.
function I = some_freqs (M, N)
  I = 27.5 * 2 .^ (8 * rand (M, N) - 1);
  I(rand (M, N) < 0.2) = 0;
  odd = rand (M, N) < 0.1;
  specials = [NaN Inf -Inf -440 1e-300 5e-324 27.5 1e308];
  I(odd) = specials(randi (numel (specials), nnz (odd), 1));
end
