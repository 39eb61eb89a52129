## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% build_modules  Compiles every extension module of this folder.
%   names = build_modules (outdir) builds each module listed in modules.txt
%   into outdir (default: this folder) and returns the module names. Runs in
%   MATLAB, with the separate-complex interface (-R2017b) and 32-bit array
%   sizes (-compatibleArrayDims) that the MEX layer (host_mex.h) is written
%   for, and in GNU Octave, whose mex command is mkoctfile --mex. The compiler
%   flags come from the "flags" line of modules.txt. Modules with a
%   compile-time choice get the one their source picks for the platform.
%   Each module's help file (help/NAME.m: help text and self-tests) is
%   copied beside it, so that help NAME works there.
%   (Octave users get the faster native build from the CMake build; see the
%   README.)
function names = build_modules (outdir)
  here = fileparts (mfilename ('fullpath'));
  if nargin < 1 || isempty (outdir)
    outdir = here;
  end
  [names, flags] = read_module_list (fullfile (here, 'modules.txt'));
  if ~exist (outdir, 'dir')
    mkdir (outdir);
  end
  isoctave = exist ('OCTAVE_VERSION', 'builtin') ~= 0;
  if isoctave
    % mkoctfile takes its compiler flags from the environment.
    oldflags = getenv ('CXXFLAGS');
    setenv ('CXXFLAGS', flags);
    cleanup = onCleanup (@() setenv ('CXXFLAGS', oldflags));
  end
  for i = 1:numel (names)
    name = names{i};
    src = fullfile (here, [name '.cpp']);
    if isoctave
      % Octave's mex is mkoctfile --mex; it names the output with -o.
      status = mex (['-I' here], '-o', fullfile (outdir, [name '.mex']), src);
      if status ~= 0
        error ('build_modules: %s failed to build', name);
      end
    else
      mex ('-R2017b', '-compatibleArrayDims', '-outdir', outdir, ...
           '-output', name, ['-I' here], ['CXXFLAGS=$CXXFLAGS ' flags], src);
    end
    copyfile (fullfile (here, 'help', [name '.m']), outdir);
  end
end

% The module names and the compiler flags of modules.txt: one module a line
% (its name first), the flags on the line that starts with "flags", and
% comments after "#".
function [names, flags] = read_module_list (file)
  lines = strsplit (fileread (file), sprintf ('\n'));
  names = {};
  flags = '';
  for i = 1:numel (lines)
    words = strsplit (strtrim (lines{i}));
    if isempty (words{1}) || words{1}(1) == '#'
      continue;
    end
    if strcmp (words{1}, 'flags')
      flags = strjoin (words(2:end), ' ');
    else
      names{end + 1} = words{1};
    end
  end
end
