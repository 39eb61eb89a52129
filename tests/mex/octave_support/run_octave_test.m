## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% Runs the %! blocks of one test file with Octave's `test` and ends
% octave-cli with status 0 when every block passed, 1 otherwise.
function run_octave_test (file)
  [n, nmax] = test (file, 'quiet', stdout);
  printf ('%s: %d of %d passed\n', file, n, nmax);
  exit (double (nmax == 0 || n ~= nmax));
end
