## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% Runs mex/build_modules.m into a fresh folder and checks that every module
% it lists came out and can be called there; ends octave-cli with status 0 or 1.
% The folder is removed once the check passes.
function check_build_modules (srcdir, outdir)
  status = 1;
  try
    if exist (outdir, 'dir')
      confirm_recursive_rmdir (false, 'local');
      rmdir (outdir, 's');
    end
    addpath (srcdir);
    names = build_modules (outdir);
    addpath (outdir);
    for i = 1:numel (names)
      if exist (names{i}, 'file') ~= 3
        error ('module %s was not built', names{i});
      end
      if ~exist (fullfile (outdir, [names{i} '.m']), 'file')
        error ('module %s has no help file beside it', names{i});
      end
    end
    % One call into a built module shows it loads and runs.
    [x, t] = unitsum_kernel ([1 3]);
    assert (x, [0.25 0.75]);
    assert (t, 4);
    printf ('build_modules built %d modules\n', numel (names));
    % Passed: the folder goes (a failure leaves it to look at).
    rmpath (outdir);
    clear (names{:});
    confirm_recursive_rmdir (false, 'local');
    rmdir (outdir, 's');
    status = 0;
  catch err
    disp (err.message);
  end
  exit (status);
end
