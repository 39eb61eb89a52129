% SPDX-License-Identifier: MIT
% label = bench_build (folder, names)  Puts the module build in folder on
% the path in place of any other (the MEX and the Octave-native build have
% the same function names), clears the modules named in the cell names so
% that the next call loads them from there, and returns 'mex' or 'oct' after
% the files found there.
function label = bench_build (folder, names)
  persistent current
  if ! isempty (current)
    rmpath (current);
  end
  clear (names{:});
  addpath (folder);
  current = folder;
  rehash ();
  label = 'mex';
  if ! isempty (dir ([folder '/*.oct']))
    label = 'oct';
  end
end
