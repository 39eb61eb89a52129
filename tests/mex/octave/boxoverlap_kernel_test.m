## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% boxoverlap_kernel in Octave: random rectangle sets against a broadcast
% reference with the same NaN rules, the hand-worked pairs, trace lines, row
% and column edge lists, empty sets, one result on request, and bad calls.

%!function [area, nrm] = reference (la, ra, ua, da, lb, rb, ub, db)
%!  % Set A's value first: a NaN operand takes set B's value.
%!  la = la(:); ra = ra(:); ua = ua(:); da = da(:);
%!  lb = lb(:)'; rb = rb(:)'; ub = ub(:)'; db = db(:)';
%!  mn = @(a, b) pick (a < b, a, b);
%!  mx = @(a, b) pick (a > b, a, b);
%!  w = mn (ra, rb) - mx (la, lb); w(w < 0) = 0;
%!  h = mn (ua, ub) - mx (da, db); h(h < 0) = 0;
%!  area = w .* h;
%!  ov = area > 0;
%!  ratioA = area ./ ((ra - la) .* (ua - da));
%!  ratioB = area ./ ((rb - lb) .* (ub - db));
%!  nrm = pick (ratioA < ratioB, ratioA, ratioB);
%!  area(~ov) = 0;
%!  nrm(~ov) = 0;
%!endfunction

%!function r = pick (c, a, b)
%!  a = a + zeros (size (c)); b = b + zeros (size (c));
%!  r = b; r(c) = a(c);
%!endfunction

%!test
%! rand ("seed", 3);
%! for t = 1:20
%!   nA = randi ([1 40]); nB = randi ([1 40]);
%!   la = rand (nA, 1) * 10; ra = la + rand (nA, 1) * 4 - 0.5;
%!   da = rand (nA, 1) * 10; ua = da + rand (nA, 1) * 4 - 0.5;
%!   lb = rand (1, nB) * 10; rb = lb + rand (1, nB) * 4 - 0.5;
%!   db = rand (1, nB) * 10; ub = db + rand (1, nB) * 4 - 0.5;
%!   la(rand (nA, 1) < 0.05) = NaN; ub(rand (1, nB) < 0.05) = NaN;
%!   [area, nrm] = boxoverlap_kernel (la, ra, ua, da, lb, rb, ub, db, 0);
%!   [ar, nr] = reference (la, ra, ua, da, lb, rb, ub, db);
%!   assert (area, ar);
%!   assert (nrm, nr);
%! end

%!test
%! [a, n] = boxoverlap_kernel (0, 1, 1, 0, 0.5, 1.5, 1.5, 0.5, 0);
%! assert ([a n], [0.25 0.25]);
%! [a, n] = boxoverlap_kernel (0, 2, 2, 0, 0, 1, 1, 0, 0);
%! assert ([a n], [1 0.25]);
%! [a, n] = boxoverlap_kernel (0, 1, 1, 0, 1, 2, 2, 1, 0);
%! assert ([a n], [0 0]);
%! [a, n] = boxoverlap_kernel (1, 0, 1, 0, 0, 1, 1, 0, 0);
%! assert ([a n], [0 0]);

%!test
%! out = evalc ("boxoverlap_kernel (0, 1, 1, 0, 0.5, 1.5, 1.5, 0.5, 1);");
%! assert (out, "j=0,i=0,overlap=0.250, norm=0.250\n");
%! out = evalc ("boxoverlap_kernel ([0 0], [1 2], [1 2], [0 0], [0.5 5 0], [1.5 6 1], [1.5 6 1], [0.5 5 0], 1);");
%! assert (out, ["j=0,i=0,overlap=0.250, norm=0.250\n" "j=0,i=1,overlap=1.000, norm=0.250\n" ...
%!               "j=2,i=0,overlap=1.000, norm=1.000\n" "j=2,i=1,overlap=1.000, norm=0.250\n"]);
%! out = evalc ("boxoverlap_kernel (0, 1, 1, 0, 0.5, 1.5, 1.5, 0.5, 0);");
%! assert (out, "");

%!test
%! la = [0 1 2]; ra = la + 1.5; da = [0 0 1]; ua = da + 2;
%! [a1, n1] = boxoverlap_kernel (la, ra, ua, da, la', ra', ua', da', 0);
%! [a2, n2] = boxoverlap_kernel (la', ra', ua', da', la, ra, ua, da, 0);
%! assert (a1, a2); assert (n1, n2);
%! assert (size (a1), [3 3]);
%! a = boxoverlap_kernel (la, ra, ua, da, la', ra', ua', da', 0);
%! assert (a, a1);

%!test
%! [a, n] = boxoverlap_kernel ([], [], [], [], 0, 1, 1, 0, 0);
%! assert (size (a), [0 1]); assert (size (n), [0 1]);
%! [a, n] = boxoverlap_kernel (0, 1, 1, 0, [], [], [], [], []);
%! assert (size (a), [1 0]); assert (size (n), [1 0]);

%!error <Exactly nine input arguments expected> boxoverlap_kernel (0, 1, 1, 0, 0, 1, 1, 0)
%!error <At most two output arguments expected> [a, b, c] = boxoverlap_kernel (0, 1, 1, 0, 0, 1, 1, 0, 0)
%!error <Every input must be a full double array> boxoverlap_kernel (single (0), 1, 1, 0, 0, 1, 1, 0, 0)
%!error <Every input must be a full double array> boxoverlap_kernel (0, 1, 1, 0, 0, 1, 1, 0, true)
%!error <Every edge list of set A must hold> boxoverlap_kernel ([0 1], 1, [1 1], [0 0], 0, 1, 1, 0, 0)
%!error <Every edge list of set A must hold> boxoverlap_kernel (zeros (0, 3), 1, 1, 0, 0, 1, 1, 0, 0)
%!error <Every edge list of set B must hold> boxoverlap_kernel (0, 1, 1, 0, [0 1], [1 2], [1 2], 0, 0)
%!error <The trace switch must not be empty> boxoverlap_kernel (0, 1, 1, 0, 0, 1, 1, 0, [])
