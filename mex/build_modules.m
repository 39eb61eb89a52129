% build_modules  Compiles every extension module of this folder.
%   names = build_modules (outdir) builds each module into outdir (default:
%   this folder) and returns the module names. Runs in MATLAB, with the
%   separate-complex interface (-R2017b) and 32-bit array sizes
%   (-compatibleArrayDims) that the module sources are written for, and in
%   GNU Octave, whose mex command is mkoctfile --mex.
%   Each module's help file (help/NAME.m: help text and self-tests) is
%   copied beside it, so that help NAME works there.
%   To add a module, add a row to the table below: source file name (without
%   .cpp), module name, and a cell of -D definitions.
function names = build_modules (outdir)
  here = fileparts (mfilename ('fullpath'));
  if nargin < 1 || isempty (outdir)
    outdir = here;
  end
  modules = {
    'instfreq_kernel',   'instfreq_kernel',   {}
    'boxoverlap_kernel', 'boxoverlap_kernel', {}
    'unitsum_kernel',    'unitsum_kernel',    {}
    'rowscale_kernel',   'rowscale_kernel',   {}
    'pitchtrack_kernel', 'pitchtrack_kernel', {}   % marking rule: by platform
    'chroma_kernel',     'chroma_kernel',     {}   % interface revision: by platform
  };
  if ~exist (outdir, 'dir')
    mkdir (outdir);
  end
  isoctave = exist ('OCTAVE_VERSION', 'builtin') ~= 0;
  if isoctave
    % mkoctfile takes its compiler flags from the environment.
    oldflags = getenv ('CXXFLAGS');
    setenv ('CXXFLAGS', '-O3 -std=c++17 -Wall -Wextra');
    cleanup = onCleanup (@() setenv ('CXXFLAGS', oldflags));
  end
  names = cell (1, size (modules, 1));
  for i = 1:size (modules, 1)
    src = fullfile (here, [modules{i, 1} '.cpp']);
    name = modules{i, 2};
    defs = cellfun (@(d) ['-D' d], modules{i, 3}, 'UniformOutput', false);
    if isoctave
      % Octave's mex is mkoctfile --mex; it names the output with -o.
      status = mex (['-I' here], defs{:}, '-o', fullfile (outdir, [name '.mex']), src);
      if status ~= 0
        error ('build_modules: %s failed to build', name);
      end
    else
      mex ('-R2017b', '-compatibleArrayDims', '-outdir', outdir, ...
           '-output', name, ['-I' here], defs{:}, ...
           'CXXFLAGS=$CXXFLAGS -std=c++17', src);
    end
    copyfile (fullfile (here, 'help', [name '.m']), outdir);
    names{i} = name;
  end
end
